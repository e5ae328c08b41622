// Writes the damaged and the hostile help files into a folder, one file per
// case, named "<case>.chm", and the sound one as "sound.chm". The hostile
// files whose pictures name local files name them in "<folder>/local"
// ("picture.png" and "pipe"), which the caller makes.
//
// With --large it writes instead the sound help files as large as the help
// reader reads ("many-topics.chm": 19,990 topics; "output-limits.chm":
// 19,990 topics that come to nearly the 64 MB the reader hands back;
// "largest-files.chm": three topics of 16 MB), for timing the reader.
//
//   make-damaged-help [--large] <folder>
#include "DamagedHelp.h"

#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  const bool large = argc == 3 && std::strcmp(argv[1], "--large") == 0;
  if (argc != 2 && !large) {
    std::cerr << "usage: make-damaged-help [--large] <folder>\n";
    return 2;
  }
  const std::string folder = argv[argc - 1];
  std::vector<DamagedHelp::TCase> cases;
  if (large) {
    cases.push_back({"many-topics", DamagedHelp::LargeFile(19990, 1000)});
    cases.push_back({"output-limits", DamagedHelp::LargeFile(19990, 3356)});
    cases.push_back({"largest-files", DamagedHelp::LargeFile(3, 16u << 20)});
  } else {
    cases = DamagedHelp::Cases();
    for (auto& c : DamagedHelp::HostileCases(folder + "/local")) cases.push_back(std::move(c));
    cases.push_back({"sound", DamagedHelp::SoundFile()});
  }
  for (const auto& c : cases) {
    std::ofstream out(folder + "/" + c.Name + ".chm", std::ios::binary);
    out.write(c.Bytes.data(), std::streamsize(c.Bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "make-damaged-help: cannot write " << c.Name << ".chm in " << folder << '\n';
      return 1;
    }
  }
  return 0;
}
