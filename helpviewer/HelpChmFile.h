// A compiled HTML help file (.chm), read whole by the help reader process
// (see HelpReader.h) and then held in memory: the viewer never lets the
// CHM library touch the file in its own process.
#pragma once

#include "HelpReader.h"
#include "HelpSitemap.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class THelpChmFile {
public:
  // Opens `path` (closing any file open before); false when it cannot be
  // opened or is no compiled help file, with the reason in Error(). Waits
  // for the reader process: the viewer reads with a THelpReadJob instead
  // and hands its result to Accept().
  bool Open(const QString& path);
  // Takes the outcome of reading `path` as Open() does.
  bool Accept(const QString& path, THelpReadResult result);
  // The version of `path` the reader found damaged last time, which is not
  // worth reading again; nothing when that is not known. A reading that
  // timed out or whose reader ended early is no verdict on the file, and
  // is not remembered.
  std::optional<THelpFileIdentity> KnownDamaged(const QString& path) const;
  // Takes the files a reader handed back (internal path, bytes) as the
  // open help file at `path`.
  void Load(const QString& path, std::vector<std::pair<QString, QByteArray>> files);
  void Close();
  bool IsOpen() const { return FOpen; }
  QString FilePath() const { return FPath; }
  THelpReadStatus Error() const { return FError; }
  // The version of the file that was read (after Open() or Accept()); a
  // file whose version on disk differs has been replaced, changed or
  // removed since.
  THelpFileIdentity Identity() const { return FIdentity; }

  // The program that reads help files; by default the one beside the
  // running executable.
  static void SetReaderProgram(const QString& path);
  static QString ReaderProgram();

  // The bytes of an internal file, by its path inside the help file
  // ("/topics/a.htm"; the path is normalised first, case does not matter).
  // Nothing for a missing file or a folder.
  std::optional<QByteArray> Read(const QString& internalPath) const;
  bool Contains(const QString& internalPath) const;
  // Every internal file's path (folders and the container's own "::" entries left out).
  QStringList Files() const;

  // The context map (/#IVB with /#STRINGS) as stored: context number to
  // target text. Entries whose text lies outside /#STRINGS are dropped.
  QMap<quint32, QString> ContextTargets() const;
  // The internal path (with any "#fragment") a context number opens, or an
  // empty string when the number is not mapped or its topic is missing.
  QString TopicForContext(quint32 context) const;
  // Finds the internal file a stored target text means. Targets are
  // normally relative to the file's root, but some compilers store the
  // absolute path of the topic on the build machine (or a Windows path);
  // those are resolved by the longest tail of the path that names a file
  // inside the help file. Empty when nothing matches. Takes time in
  // proportion to the target's length, whatever the file holds.
  QString ResolveTarget(const QString& target) const;

  // The table of contents, each entry's Local resolved to the internal path
  // (with any "#fragment") it opens; empty for a heading. Takes time in
  // proportion to the contents file's length.
  std::vector<THelpSitemapEntry> Contents() const;

  // From /#SYSTEM (the contents file falls back to the first ".hhc" inside).
  QString ContentsFile() const { return FContentsFile; }
  QString DefaultTopic() const { return FDefaultTopic; }
  QString Title() const { return FTitle; }

  // Turns a path inside the help file into its one canonical form: a
  // leading "/", forward slashes, no empty, "." or ".." components (".."
  // never climbs above the root). A fragment is not part of the path.
  static QString NormalizePath(const QString& path);
  // What a file is found by: its canonical path, with capitals and small
  // letters alike, so two names of one file have one key.
  static QString Key(const QString& internalPath);

private:
  void ReadSystemFile();
  void IndexTails();
  QString ContentsTopic(const QString& local) const;

  // The stored paths as a tree of their components read from the last one
  // back: a target's tails are looked up by walking its components from
  // its end, one step each. Node 0 is the root; a node's Path is the
  // stored file whose components are those on the way to it.
  struct TTailNode {
    QHash<QString, int> Next;
    QString Path;
  };

  bool FOpen = false;
  THelpReadStatus FError = THelpReadStatus::Ok;
  QString FPath;
  // By normalised lower-case path: the path as stored, and the bytes.
  QHash<QString, std::pair<QString, QByteArray>> FFiles;
  std::vector<TTailNode> FTails;
  std::optional<THelpFileIdentity> FDamaged;
  THelpFileIdentity FIdentity;
  QString FContentsFile;
  QString FDefaultTopic;
  QString FTitle;
};
