// Compiles an HTML help project (.hhp) into a compiled help file (.chm).
//
//   TorvelHelpCompiler <project.hhp> <output.chm>
//
// Understands the parts of the project format the program's help uses:
//   [OPTIONS]  Contents file=, Default topic=, Title=, Language=
//   [FILES]    one topic (or image, style sheet) per line, relative to the project
//   [ALIAS]    NAME=topic   - the topic a named help context opens
//   [MAP]      #include header  - reads "constexpr int NAME = number;" and
//                                 "#define NAME number" lines from it
//              #define NAME number
// Every mapped number must have an alias and every alias a listed topic, so
// a context number can never point at a page that is not in the file.
// Topic names are stored relative to the file's root ("topics/x.htm"), never
// as build paths, so the file keeps working wherever it is copied.
#include "ChmWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TProject {
  std::map<std::string, std::string> Options; // lower-case key -> value
  std::vector<std::string> Files;
  std::vector<std::pair<std::string, std::string>> Aliases; // name -> topic
  std::vector<std::pair<std::string, std::uint32_t>> Map;   // name -> number
};

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Reads a regular file whole. Folders, pipes and devices are refused
// (opened without blocking, so a pipe cannot stall the build).
std::string ReadAll(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw std::runtime_error(file.string() + " is not a regular file");
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(error));
    }
    if (n == 0) break;
    data.append(buffer, std::size_t(n));
  }
  close(fd);
  return data;
}

std::uint32_t ParseNumber(const std::string& text, const std::string& where) {
  try {
    std::size_t used = 0;
    const unsigned long v = std::stoul(text, &used, 0);
    if (used != text.size() || v > 0xFFFFFFFFul) throw std::out_of_range(text);
    return static_cast<std::uint32_t>(v);
  } catch (const std::logic_error&) {
    throw std::runtime_error(where + ": \"" + text + "\" is not a context number");
  }
}

void ReadMapHeader(const fs::path& header, TProject& project) {
  static const std::regex constant(R"(^\s*(?:inline\s+)?(?:static\s+)?constexpr\s+(?:unsigned\s+)?(?:int|long|std::uint32_t)\s+(\w+)\s*=\s*(\w+)\s*;)");
  static const std::regex define(R"(^\s*#\s*define\s+(\w+)\s+(\w+)\s*$)");
  std::istringstream in(ReadAll(header));
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, constant) || std::regex_search(line, m, define))
      project.Map.emplace_back(m[1], ParseNumber(m[2], header.string()));
  }
}

TProject ReadProject(const fs::path& hhp) {
  TProject project;
  std::istringstream in(ReadAll(hhp));
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(line.substr(1, line.size() - 2));
      continue;
    }
    const auto eq = line.find('=');
    if (section == "options" && eq != std::string::npos) {
      project.Options[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    } else if (section == "files") {
      project.Files.push_back(line);
    } else if (section == "alias" && eq != std::string::npos) {
      project.Aliases.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    } else if (section == "map") {
      std::smatch m;
      static const std::regex include(R"(^#\s*include\s+[<"]?([^>"]+)[>"]?$)");
      static const std::regex define(R"(^#\s*define\s+(\w+)\s+(\w+)$)");
      if (std::regex_match(line, m, include))
        ReadMapHeader(hhp.parent_path() / Trim(m[1]), project);
      else if (std::regex_match(line, m, define))
        project.Map.emplace_back(m[1], ParseNumber(m[2], hhp.string()));
      else
        throw std::runtime_error(hhp.string() + ": cannot read [MAP] line \"" + line + "\"");
    }
  }
  return project;
}

// A topic named in the project becomes "/name" inside the file. Names that
// would climb out of the project folder or are absolute are refused: the
// compiler only ever packs files from inside the project.
std::string InternalName(const std::string& projectName) {
  if (!projectName.empty() && (projectName.front() == '/' || projectName.front() == '\\' ||
                               (projectName.size() >= 2 && projectName[1] == ':')))
    throw std::runtime_error("topic name \"" + projectName +
                             "\" is an absolute path; name files relative to the project folder");
  const std::string internal = "/" + projectName;
  const std::string problem = ChmWriter::CheckInternalPath(internal);
  if (!problem.empty())
    throw std::runtime_error("topic name \"" + projectName + "\" is not usable: " + problem);
  return internal;
}

bool IsWithin(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
    if (d->empty() && std::next(d) == folder.end()) break; // a final "/"
    else if (f == file.end() || *f != *d) return false;
  return true;
}

// The file a topic name packs, every symbolic link followed: it must be a
// regular file inside the project folder `base` (itself fully resolved).
fs::path PackedFile(const fs::path& base, const std::string& name) {
  InternalName(name);
  std::error_code error;
  const fs::path real = fs::canonical(base / name, error);
  if (error) throw std::runtime_error("cannot read " + (base / name).string() + ": " + error.message());
  if (!IsWithin(real, base))
    throw std::runtime_error("topic \"" + name + "\" leads outside the project folder " + base.string() + " (to " +
                             real.string() + ")");
  return real;
}

// Writes beside the target and renames, so an interrupted build never
// leaves a half-written help file that looks up to date; a failed write
// leaves nothing behind.
void WriteOutput(const ChmWriter::TChmArchive& archive, const fs::path& output) {
  const fs::path partial = output.string() + ".part";
  try {
    archive.WriteTo(partial);
    fs::rename(partial, output);
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
}

void Compile(const fs::path& hhp, const fs::path& output) {
  const TProject project = ReadProject(hhp);
  const fs::path base = fs::canonical(fs::absolute(hhp).parent_path());
  auto option = [&](const std::string& key) {
    const auto it = project.Options.find(key);
    return it == project.Options.end() ? std::string() : it->second;
  };

  ChmWriter::TChmArchive archive;
  std::set<std::string> packed;
  auto pack = [&](const std::string& name) {
    const std::string internal = InternalName(name);
    if (packed.insert(Lower(internal)).second) archive.AddFile(internal, ReadAll(PackedFile(base, name)));
  };
  for (const auto& file : project.Files) pack(file);
  const std::string contents = option("contents file");
  if (!contents.empty()) pack(contents);

  const std::string defaultTopic = option("default topic");
  if (!defaultTopic.empty() && !packed.count(Lower("/" + defaultTopic)))
    throw std::runtime_error("default topic \"" + defaultTopic + "\" is not among the files");

  std::map<std::string, std::string> aliasOf;
  for (const auto& [name, topic] : project.Aliases) {
    if (!packed.count(Lower(InternalName(topic))))
      throw std::runtime_error("alias " + name + " names \"" + topic + "\", which is not among the files");
    aliasOf[name] = topic;
  }
  std::vector<ChmWriter::TContextTarget> targets;
  std::set<std::uint32_t> seen;
  for (const auto& [name, number] : project.Map) {
    const auto it = aliasOf.find(name);
    if (it == aliasOf.end()) throw std::runtime_error("context " + name + " has no [ALIAS] entry");
    if (!seen.insert(number).second)
      throw std::runtime_error("context number " + std::to_string(number) + " is mapped twice");
    targets.push_back({number, it->second});
  }
  for (const auto& alias : project.Aliases) {
    const bool mapped = std::any_of(project.Map.begin(), project.Map.end(),
                                    [&](const auto& entry) { return entry.first == alias.first; });
    if (!mapped) throw std::runtime_error("alias " + alias.first + " has no number in [MAP]");
  }

  std::uint32_t lcid = 0x409;
  if (const std::string language = option("language"); !language.empty())
    lcid = ParseNumber(language.substr(0, language.find_first_of(" \t")), hhp.string());

  archive.AddFile("/#SYSTEM", ChmWriter::MakeSystemFile(contents, defaultTopic, option("title"), lcid));
  const auto [ivb, strings] = ChmWriter::MakeContextMap(targets);
  archive.AddFile("/#IVB", ivb);
  archive.AddFile("/#STRINGS", strings);

  WriteOutput(archive, output);
}

} // namespace

int main(int argc, char** argv) {
  const std::string usage = "usage: TorvelHelpCompiler <project.hhp> <output.chm>\n";
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << usage
              << "Packs the files an HTML help project lists (all inside the project's folder)\n"
                 "into a compiled help file. Exit status 0 on success, 1 on a faulty project or\n"
                 "a failed write (the message on stderr), 2 on wrong arguments.\n";
    return std::cout.flush() ? 0 : 1;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "TorvelHelpCompiler 1.0\n";
    return std::cout.flush() ? 0 : 1;
  }
  if (argc != 3) {
    std::cerr << usage;
    return 2;
  }
  try {
    Compile(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "TorvelHelpCompiler: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
