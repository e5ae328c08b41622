// Stands in for TorvelHelpReader in the tests of how the viewer runs its
// reader. It is started as the reader is (the help file on standard input,
// no arguments, the viewer's environment). What it does is a command: the
// first line of the "help file" itself, or else the first line of a script
// beside it ("<help file>.script", one command a run: each run takes its
// line away). With neither it hands the file to the real reader, so a test
// can script a few bad runs of the reader on a sound help file and then
// see the next run read it.
//
//   environment  answer with two files: /environment (the environment, one
//                entry a line) and /group ("pid process-group")
//   linger       start a child that keeps standard output open and sleeps,
//                answer with /child (its pid), and end
//   hang         sleep, answer nothing
//   quiet-hang   close standard output, then sleep
//   stop         stop itself (as a stop signal from someone else would)
//   crash        die of a segmentation fault
//   cpu-limit    die as the processor-time limit makes a process die
//   killed       die of SIGKILL
//   exit N       end with exit status N, answering nothing
//   half         write half an answer and end with status 0
#include "HelpReaderProtocol.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

void Put(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string Answer(const std::initializer_list<std::pair<std::string, std::string>>& files) {
  std::string out = HelpReader::Magic;
  for (const auto& [path, data] : files) {
    Put(out, std::uint32_t(path.size()));
    out += path;
    Put(out, std::uint32_t(data.size()));
    out += data;
  }
  Put(out, HelpReader::EndMark);
  return out;
}

// The first line of the help file, read without moving its offset (the
// real reader reads it from the start).
std::string FirstLine() {
  char buffer[64] = {};
  const ssize_t n = pread(STDIN_FILENO, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return {};
  const std::string text(buffer, std::size_t(n));
  return text.substr(0, text.find('\n'));
}

// The next line of the script beside the help file, taken away from it.
std::string ScriptLine() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/fd/0", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string script = std::string(path, std::size_t(n)) + ".script";
  std::ifstream in(script);
  std::string line, rest, next;
  if (!in || !std::getline(in, line)) return {};
  while (std::getline(in, next)) rest += next + "\n";
  in.close();
  std::ofstream(script, std::ios::trunc) << rest;
  return line;
}

void Die(int signal) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::signal(signal, SIG_DFL);
  raise(signal);
  _exit(99); // not reached
}

bool IsCommand(const std::string& line) {
  for (const char* command : {"environment", "linger", "hang", "quiet-hang", "stop", "crash", "cpu-limit", "killed",
                              "half"})
    if (line == command) return true;
  return line.rfind("exit ", 0) == 0;
}

} // namespace

int main() {
  std::string command = FirstLine();
  if (!IsCommand(command)) command = ScriptLine();
  if (command == "environment") {
    std::string environment;
    for (char** e = environ; *e != nullptr; ++e) environment += std::string(*e) + "\n";
    std::cout << Answer({{"/environment", environment}, {"/group", std::to_string(getpid()) + " " + std::to_string(getpgrp())}})
              << std::flush;
  } else if (command == "linger") {
    const pid_t child = fork();
    if (child == 0) {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      _exit(0);
    }
    std::cout << Answer({{"/child", std::to_string(child)}}) << std::flush;
  } else if (command == "hang" || command == "quiet-hang") {
    if (command == "quiet-hang") close(STDOUT_FILENO);
    std::this_thread::sleep_for(std::chrono::seconds(60));
  } else if (command == "stop") {
    raise(SIGSTOP);
  } else if (command == "crash") {
    Die(SIGSEGV);
  } else if (command == "cpu-limit") {
    Die(SIGXCPU);
  } else if (command == "killed") {
    Die(SIGKILL);
  } else if (command.rfind("exit ", 0) == 0) {
    return std::stoi(command.substr(5));
  } else if (command == "half") {
    const std::string answer = Answer({{"/topic.html", "<p>half</p>"}});
    std::cout << answer.substr(0, answer.size() / 2) << std::flush;
  } else {
    char name[] = "TorvelHelpReader";
    char* argv[] = {name, nullptr};
    execve(TORVEL_REAL_HELP_READER, argv, environ);
    return 127;
  }
  return 0;
}
