// The help viewer on a small help file made here (with the quirks other
// compilers leave in real files) and on the shipped TorvelAngleHelp.chm.
#include "ChmWriter.h"
#include "DamagedHelp.h"
#include "HelpBrowser.h"
#include "HelpChmFile.h"
#include "HelpFonts.h"
#include "HelpContext.h"
#include "HelpPage.h"
#include "HelpPicture.h"
#include "HelpReader.h"
#include "HelpReaderProtocol.h"
#include "HelpTopicMap.h"
#include "HelpViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ShippedFile = QStringLiteral(TORVEL_HELP_FILE);

std::string Page(const char* title, const char* body) {
  return std::string("<html><head><title>") + title + "</title></head><body>" + body + "</body></html>";
}

#if defined(__SANITIZE_ADDRESS__)
#define TORVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEL_TEST_ASAN 1
#endif
#endif

// How long the window's thread may be busy at a time, and how much the
// process may grow showing one topic. The goals are about half a second and
// a few hundred megabytes; the bounds leave room for a loaded machine and
// the sanitizer build, whose allocator holds on to freed memory (up to its
// 256 MB quarantine) before it gives it back.
// The sanitizer build runs the reduction some fifteen times slower and
// hands the text engine a slower allocator: the longest hostile topics keep
// its window's thread busy 1 to 3 s on a loaded machine where the release
// build takes a fifth of a second, so its bound is twice as long.
#ifdef TORVEL_TEST_ASAN
constexpr qint64 WindowBudgetMilliseconds = 4000;
constexpr qint64 AllocatorSlackKilobytes = 256 * 1024;
#else
constexpr qint64 WindowBudgetMilliseconds = 2000;
constexpr qint64 AllocatorSlackKilobytes = 0;
#endif
constexpr qint64 MemoryBudgetKilobytes = 400 * 1024 + AllocatorSlackKilobytes;
// The longest a help file may take to read in the tests (the reader gives
// up after 4 s; the sanitizer build is slow at the rest).
constexpr qint64 ReadingDeadlineMilliseconds = 60000;

// Waits for the viewer's answer to the requests made so far (the help file
// is read by another process first); true when it shows a topic, false
// when it shows a message.
bool Shows(THelpViewer& viewer) {
  QElapsedTimer clock;
  clock.start();
  while (viewer.IsLoading() && clock.elapsed() < ReadingDeadlineMilliseconds) QTest::qWait(5);
  return !viewer.IsLoading() && viewer.Message().isEmpty();
}


// Waits for the viewer's answer and returns the longest time the event
// loop did not turn meanwhile: the time the window could not answer.
qint64 LongestStall(THelpViewer& viewer) {
  constexpr int tick = 10;
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  while (viewer.IsLoading() && clock.elapsed() < ReadingDeadlineMilliseconds) {
    QTest::qWait(tick);
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last - tick);
    last = now;
  }
  return longest;
}

qint64 ResidentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Sees every file opened in a folder (inotify), by anyone.
class TOpenWatch {
public:
  explicit TOpenWatch(const QString& folder) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd >= 0) inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
  }
  ~TOpenWatch() {
    if (FFd >= 0) close(FFd);
  }
  TOpenWatch(const TOpenWatch&) = delete;
  TOpenWatch& operator=(const TOpenWatch&) = delete;
  QStringList Opened() const {
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(FFd, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names << (event->len > 0 ? QString::fromLocal8Bit(event->name) : QStringLiteral("."));
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    return names;
  }

private:
  int FFd;
};

QString LongEntryName() {
  return QStringLiteral("A contents entry whose name goes on and on, much longer than the contents pane of the help "
                        "window can ever be wide, so that it cannot be shown in full on one line");
}

// The contrast ratio of two colours (WCAG): 1 for equal ones, 21 for black
// on white.
double Contrast(QColor a, QColor b) {
  auto luminance = [](QColor c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList TreeNames(const QTreeWidget* tree) {
  QStringList names;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it != nullptr; ++it) {
    int depth = 0;
    for (auto* p = (*it)->parent(); p != nullptr; p = p->parent()) ++depth;
    names << QString(depth, u'>') + (*it)->text(0);
  }
  return names;
}

} // namespace

class THelpViewerTest : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;
  QString FFixture;
  QString FLongNames;
  QString FNotHelp;
  QString FReplacement;
  QTimer FModalWatch;
  QString FModalSeen;

private slots:
  void initTestCase() {
    THelpChmFile::SetReaderProgram(QStringLiteral(TORVEL_HELP_READER));
    FModalWatch.setInterval(50);
    connect(&FModalWatch, &QTimer::timeout, this, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        FModalSeen = modal->metaObject()->className();
        modal->close();
      }
    });
    QVERIFY(FDir.isValid());
    QImage dot(3, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(dot.save(&buffer, "PNG"));

    ChmWriter::TChmArchive archive;
    archive.AddFile("/index.htm", Page("Fixture Home", "<p><a href=\"sub/linked.htm\">linked</a> "
                                                        "<a href=\"missing.htm\">missing</a></p>"));
    archive.AddFile("/sub/linked.htm", Page("Linked Topic", "<p><img src=\"../pics/dot.png\"> "
                                                            "<a name=\"part\">part</a> <a href=\"../index.htm\">home</a></p>"));
    archive.AddFile("/pics/dot.png", std::string(png.constData(), std::size_t(png.size())));
    archive.AddFile("/toc.hhc",
                    "<HTML><BODY><UL>"
                    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Home\">"
                    "<param name=\"Local\" value=\"index.htm\"></OBJECT>"
                    "<UL><LI><object type='text/sitemap'><PARAM NAME='name' VALUE='Fish &amp; Chips'>"
                    "<param name=local value=sub/linked.htm#part></object>"
                    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Heading only\"></OBJECT></UL>"
                    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Second\">"
                    "<param name=\"Local\" value=\"sub/linked.htm\"></OBJECT>"
                    "</UL></BODY></HTML>");
    archive.AddFile("/orphan.htm", Page("Orphan", "<p>in no contents entry</p>"));
    archive.AddFile("/#SYSTEM", ChmWriter::MakeSystemFile("toc.hhc", "index.htm", "Fixture Help", 0x409));
    const auto [ivb, strings] = ChmWriter::MakeContextMap({
        {600, "orphan.htm"},
        {100, "index.htm"},
        {200, "/home/builder/work/project/help/sub/linked.htm"}, // absolute build path
        {300, "C:\\Build\\Help\\sub\\linked.htm#part"},          // Windows build path
        {400, "gone.htm"},                                       // mapped, topic missing
        {500, "../../../../etc/hostname"},                       // climbs out: never the disk
    });
    archive.AddFile("/#IVB", ivb);
    archive.AddFile("/#STRINGS", strings);
    QFile picture(FDir.filePath(QStringLiteral("local.png")));
    QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(png) == png.size());
    QFile sheet(FDir.filePath(QStringLiteral("local.css")));
    QVERIFY(sheet.open(QIODevice::WriteOnly) && sheet.write("p { color: red }") > 0);
    FFixture = FDir.filePath(QStringLiteral("fixture.chm"));
    archive.WriteTo(FFixture.toStdString());

    // Another help file whose context 100 opens a topic of another title.
    ChmWriter::TChmArchive other;
    other.AddFile("/index.htm", Page("Replacement Home", "<p>the new file</p>"));
    other.AddFile("/toc.hhc", "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"New\">"
                              "<param name=\"Local\" value=\"index.htm\"></object></ul>");
    other.AddFile("/#SYSTEM", ChmWriter::MakeSystemFile("toc.hhc", "index.htm", "Replacement Help", 0x409));
    const auto [otherIvb, otherStrings] = ChmWriter::MakeContextMap({{100, "index.htm"}});
    other.AddFile("/#IVB", otherIvb);
    other.AddFile("/#STRINGS", otherStrings);
    FReplacement = FDir.filePath(QStringLiteral("replacement.chm"));
    other.WriteTo(FReplacement.toStdString());

    // Contents whose second entry is longer than any pane is wide.
    ChmWriter::TChmArchive longNames;
    longNames.AddFile("/a.htm", Page("A", "<p>a</p>"));
    longNames.AddFile("/toc.hhc", "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Short\">"
                                  "<param name=\"Local\" value=\"a.htm\"></object><li><object type=\"text/sitemap\">"
                                  "<param name=\"Name\" value=\"" + LongEntryName().toStdString() +
                                  "\"><param name=\"Local\" value=\"a.htm\"></object></ul>");
    longNames.AddFile("/#SYSTEM", ChmWriter::MakeSystemFile("toc.hhc", "a.htm", "Long Names", 0x409));
    FLongNames = FDir.filePath(QStringLiteral("long-names.chm"));
    longNames.WriteTo(FLongNames.toStdString());

    FNotHelp = FDir.filePath(QStringLiteral("TorvelAngleHelp.chm"));
    QFile text(FNotHelp);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a compiled help file\n");

    QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("damaged/folder.chm")));
    QVERIFY(mkfifo(QFile::encodeName(FDir.filePath(QStringLiteral("damaged/pipe.chm"))).constData(), 0600) == 0);
    // The local files hostile topics name as pictures: a real picture and
    // a named pipe (which would block whoever opened it).
    QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("local")));
    QFile local(FDir.filePath(QStringLiteral("local/picture.png")));
    QVERIFY(local.open(QIODevice::WriteOnly) && local.write(png) == png.size());
    local.close();
    QVERIFY(mkfifo(QFile::encodeName(FDir.filePath(QStringLiteral("local/pipe"))).constData(), 0600) == 0);
    auto cases = DamagedHelp::Cases();
    for (auto& c : DamagedHelp::HostileCases(FDir.filePath(QStringLiteral("local")).toStdString()))
      cases.push_back(std::move(c));
    for (const auto& c : cases) {
      QFile file(FDir.filePath(QStringLiteral("damaged/%1.chm").arg(QString::fromStdString(c.Name))));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(c.Bytes.data(), qint64(c.Bytes.size())), qint64(c.Bytes.size()));
    }
  }

  QString Damaged(const char* name) const { return FDir.filePath(QStringLiteral("damaged/%1.chm").arg(name)); }

  // A fresh copy of the fixture, read by the scripted stand-in reader: its
  // runs do the `commands` in turn, and then read the file.
  QString Scripted(const QStringList& commands) {
    const QString path = FDir.filePath(QStringLiteral("scripted.chm"));
    QFile::remove(path);
    if (!QFile::copy(FFixture, path)) return {};
    QFile script(path + QStringLiteral(".script"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    script.write((commands.join(u'\n') + u'\n').toUtf8());
    THelpChmFile::SetReaderProgram(QStringLiteral(TORVEL_FAKE_HELP_READER));
    return path;
  }
  static QStringList ScriptLeft(const QString& path) {
    QFile script(path + QStringLiteral(".script"));
    if (!script.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(script.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  // A modal dialog would stop the test; close it and fail instead.
  void init() {
    FModalSeen.clear();
    FModalWatch.start();
  }
  void cleanup() {
    THelpChmFile::SetReaderProgram(QStringLiteral(TORVEL_HELP_READER));
    SetHelpReaderWallTime(HelpReader::WallMilliseconds);
    FModalWatch.stop();
    QVERIFY2(FModalSeen.isEmpty(), qPrintable(QStringLiteral("unexpected modal window: ") + FModalSeen));
  }

  void contextOpensTopic_data() {
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("title");
    QTest::newRow("relative target") << 100 << "/index.htm" << "Fixture Home";
    QTest::newRow("absolute build path") << 200 << "/sub/linked.htm" << "Linked Topic";
    QTest::newRow("windows path with anchor") << 300 << "/sub/linked.htm" << "Linked Topic";
  }
  void contextOpensTopic() {
    QFETCH(int, context);
    QFETCH(QString, topic);
    QFETCH(QString, title);
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    viewer.ShowContext(context);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QVERIFY(viewer.isVisible());
    QVERIFY(!viewer.isModal());
    QCOMPARE(viewer.CurrentTopic(), topic);
    QCOMPARE(viewer.CurrentTitle(), title);
    QCOMPARE(viewer.Message(), QString());
  }

  void contextWithoutTopicIsSaidPlainly_data() {
    QTest::addColumn<int>("context");
    QTest::newRow("mapped to a topic not in the file") << 400;
    QTest::newRow("target climbing out of the file") << 500;
    QTest::newRow("number not mapped") << 999;
    QTest::newRow("zero") << 0;
  }
  void contextWithoutTopicIsSaidPlainly() {
    QFETCH(int, context);
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    viewer.ShowContext(context);
    QVERIFY(!Shows(viewer));
    QVERIFY(viewer.isVisible());
    QCOMPARE(viewer.CurrentTopic(), QString());
    QVERIFY2(viewer.Message().contains(QStringLiteral("no topic for help context %1").arg(context)),
             qPrintable(viewer.Message()));
    // The viewer goes on: the topic shown before the message shows again.
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
    QCOMPARE(viewer.Message(), QString());
  }

  void missingFileIsSaidPlainly_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("askContents");
    QTest::newRow("no such file, F1") << QStringLiteral("/nonexistent/dir/TorvelAngleHelp.chm") << false;
    QTest::newRow("no such file, contents") << QStringLiteral("/nonexistent/dir/TorvelAngleHelp.chm") << true;
    QTest::newRow("not a help file") << FNotHelp << false;
  }
  void missingFileIsSaidPlainly() {
    QFETCH(QString, path);
    QFETCH(bool, askContents);
    THelpViewer viewer;
    viewer.SetHelpFile(path);
    if (askContents) viewer.ShowContents();
    else viewer.ShowContext(HelpTopicMap::IDH_THRESHOLD_COLLISION_ANGLE);
    QVERIFY(!Shows(viewer));
    QVERIFY(viewer.isVisible());
    QVERIFY2(viewer.Message().contains(QStringLiteral("could not be opened: it is")), qPrintable(viewer.Message()));
    QVERIFY2(viewer.Message().contains(path), qPrintable(viewer.Message()));
    QCOMPARE(viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"))->topLevelItemCount(), 0);
    // Pointed at a real file, the same viewer works.
    viewer.SetHelpFile(FFixture);
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
  }

  // Help files whose container is broken in a way that once crashed, hung
  // or exhausted the CHM library: the viewer says so in one line, naming
  // the file, and goes on working with a sound file. Where the reader
  // itself finds the file damaged, that is what the window says; where the
  // library crashes or loops in the reader, the window says the reader
  // stopped (or, on a busy machine, took too long), and asked again reads
  // the file again, with the same answer.
  void damagedFileIsSaidPlainly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("whys"); // any of these
    const QStringList damaged{QStringLiteral("it is damaged or not a compiled help file.")};
    const QString again = QStringLiteral(" Press F1 or \"Help\" again to try once more.");
    const QString stopped = QStringLiteral("the help reader stopped before it had finished.") + again;
    const QString slow = QStringLiteral("reading it took too long (the computer may be busy).") + again;
    QTest::newRow("LZX window size 0 (divide by zero)") << "lzx-window-size-0" << QStringList{stopped};
    QTest::newRow("LZX reset block length 0 (divide by zero)") << "lzx-reset-block-length-0" << QStringList{stopped};
    QTest::newRow("LZX no windows per reset (divide by zero)") << "lzx-no-windows-per-reset" << QStringList{stopped};
    QTest::newRow("LZX 4 MB window (null pointer)") << "lzx-4mb-window" << QStringList{stopped};
    QTest::newRow("index chunk points to itself (endless loop)")
        << "index-chunk-points-to-itself" << QStringList{stopped, slow};
    QTest::newRow("listing chunk next is itself (endless list)") << "listing-chunk-next-is-itself" << damaged;
    QTest::newRow("cut in half") << "truncated" << damaged;
    QTest::newRow("header only") << "header-only" << damaged;
    QTest::newRow("empty") << "empty" << damaged;
    QTest::newRow("named pipe (would block)") << "pipe" << QStringList{QStringLiteral("it is not a regular file.")};
    QTest::newRow("folder") << "folder" << QStringList{QStringLiteral("it is not a regular file.")};
    QTest::newRow("missing") << "none" << QStringList{QStringLiteral("it is missing.")};
  }
  void damagedFileIsSaidPlainly() {
    QFETCH(QString, name);
    QFETCH(QStringList, whys);
    const QString path = Damaged(qPrintable(name));
    const QString opening = QStringLiteral("The help file \"%1\" could not be opened: ").arg(path);
    THelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowContext(HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH);
    QVERIFY(!Shows(viewer));
    QVERIFY2(viewer.Message().startsWith(opening) && whys.contains(viewer.Message().mid(opening.size())),
             qPrintable(viewer.Message()));
    // Asked again, the same answer.
    viewer.ShowContents();
    QVERIFY(!Shows(viewer));
    QVERIFY2(viewer.Message().startsWith(opening) && whys.contains(viewer.Message().mid(opening.size())),
             qPrintable(viewer.Message()));
    viewer.SetHelpFile(FFixture);
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
  }

  // A reading that ends badly without the reader's word on the file is no
  // verdict: the window says what happened, and the next request reads the
  // very same file again (the scripted reader reads it the second time).
  void readsThatEndBadlyAreTriedAgain_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("wall"); // milliseconds, 0 for the usual time
    QTest::addColumn<QString>("why");
    const QString again = QStringLiteral(" Press F1 or \"Help\" again to try once more.");
    const QString ended = QStringLiteral("the help reader stopped before it had finished.") + again;
    QTest::newRow("took too long")
        << "hang" << 300 << QStringLiteral("reading it took too long (the computer may be busy).") + again;
    QTest::newRow("reader stopped") << "stop" << 0 << ended;
    QTest::newRow("reader crashed") << "crash" << 0 << ended;
    QTest::newRow("reader out of processor time") << "cpu-limit" << 0 << ended;
    QTest::newRow("reader killed") << "killed" << 0 << ended;
    QTest::newRow("answer not well formed") << "half" << 0 << QStringLiteral("it is damaged or not a compiled help file.");
  }
  void readsThatEndBadlyAreTriedAgain() {
    QFETCH(QString, command);
    QFETCH(int, wall);
    QFETCH(QString, why);
    const QString path = Scripted(QStringList{command});
    const auto identity = HelpFileIdentity(path);
    QVERIFY(identity);
    THelpViewer viewer;
    viewer.SetHelpFile(path);
    if (wall > 0) SetHelpReaderWallTime(wall);
    viewer.ShowContext(100);
    QVERIFY(!Shows(viewer));
    SetHelpReaderWallTime(HelpReader::WallMilliseconds);
    QCOMPARE(viewer.Message(), QStringLiteral("The help file \"%1\" could not be opened: %2").arg(path, why));
    QCOMPARE(viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"))->topLevelItemCount(), 0);
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
    QCOMPARE(HelpFileIdentity(path), identity);
  }

  // The reader's own word that the file is damaged is kept for that version
  // of the file: asked again, the reader is not run (its script keeps its
  // line); once the file has changed it is read again.
  void readerVerdictIsRemembered_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("no help file") << "exit 2";
    QTest::newRow("more than the reader hands back") << "exit 4";
    QTest::newRow("a file inside cannot be read") << "exit 5";
  }
  void readerVerdictIsRemembered() {
    QFETCH(QString, command);
    const QString path = Scripted(QStringList{command, command});
    THelpViewer viewer;
    viewer.SetHelpFile(path);
    const QString damaged =
        QStringLiteral("The help file \"%1\" could not be opened: it is damaged or not a compiled help file.").arg(path);
    viewer.ShowContext(100);
    QVERIFY(!Shows(viewer));
    QCOMPARE(viewer.Message(), damaged);
    viewer.ShowContents();
    QVERIFY(!Shows(viewer));
    QCOMPARE(viewer.Message(), damaged);
    QCOMPARE(ScriptLeft(path), QStringList{command});
    // A new modification time makes it another version of the file.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
    QFile::remove(path + QStringLiteral(".script"));
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
  }

  // The file the window has read is looked at again at every request:
  // another file put in its place, the file rewritten, cut short or
  // removed while the window is open shows at the next request.
  void changedFileIsNoticedAtTheNextRequest_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("title");   // of the topic shown after, or
    QTest::addColumn<QString>("message"); // the end of the message shown
    QTest::newRow("another help file put in its place") << "replace" << "Replacement Home" << QString();
    QTest::newRow("rewritten in place") << "rewrite" << "Replacement Home" << QString();
    QTest::newRow("cut short") << "truncate" << QString() << "it is damaged or not a compiled help file.";
    QTest::newRow("removed") << "remove" << QString() << "it is missing.";
  }
  void changedFileIsNoticedAtTheNextRequest() {
    QFETCH(QString, change);
    QFETCH(QString, title);
    QFETCH(QString, message);
    const QString path = FDir.filePath(QStringLiteral("changing.chm"));
    QFile::remove(path);
    QVERIFY(QFile::copy(FFixture, path));
    THelpViewer viewer;
    viewer.SetHelpFile(path);
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
    QVERIFY(viewer.isVisible());
    QFile replacement(FReplacement);
    QVERIFY(replacement.open(QIODevice::ReadOnly));
    const QByteArray bytes = replacement.readAll();
    if (change == u"replace") {
      const QString beside = path + QStringLiteral(".new");
      QVERIFY(QFile::copy(FReplacement, beside));
      QVERIFY(rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) == 0);
    } else if (change == u"rewrite") {
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
      QCOMPARE(file.write(bytes), bytes.size());
    } else if (change == u"truncate") {
      QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
    } else {
      QVERIFY(QFile::remove(path));
    }
    viewer.ShowContext(100);
    if (title.isEmpty()) {
      QVERIFY(!Shows(viewer));
      QVERIFY2(viewer.Message().endsWith(message), qPrintable(viewer.Message()));
      QCOMPARE(viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"))->topLevelItemCount(), 0);
    } else {
      QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
      QCOMPARE(viewer.CurrentTitle(), title);
      QCOMPARE(viewer.windowTitle(), QStringLiteral("Replacement Help"));
      // Unchanged since, the file is not read again: the answer is at once.
      viewer.ShowContents();
      QVERIFY(!viewer.IsLoading());
      QCOMPARE(viewer.CurrentTitle(), title);
    }
  }

  // Files whose container is sound but whose contents once overflowed the
  // stack, froze the viewer or read outside the file.
  void hostileContentIsBounded() {
    THelpViewer viewer;
    auto* tree = viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"));
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));

    viewer.SetHelpFile(Damaged("contents-nested-30000-levels"));
    viewer.ShowContents();
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    int items = 0, deepest = 0;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it, ++items) {
      int depth = 0;
      for (auto* p = (*it)->parent(); p != nullptr; p = p->parent()) ++depth;
      deepest = std::max(deepest, depth);
    }
    QCOMPARE(items, int(MaxSitemapEntries));
    QCOMPARE(deepest, MaxSitemapDepth);

    viewer.SetHelpFile(Damaged("contents-tag-never-closed"));
    viewer.ShowContents();
    QVERIFY(!Shows(viewer));
    QVERIFY2(viewer.Message().contains(QStringLiteral("has no table of contents")), qPrintable(viewer.Message()));

    viewer.SetHelpFile(Damaged("context-target-20000-components"));
    viewer.ShowContext(HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH);
    QVERIFY(!Shows(viewer));
    QVERIFY2(viewer.Message().contains(QStringLiteral("no topic for help context")), qPrintable(viewer.Message()));

    // Shown as far as the bounds allow, with a line saying so first.
    for (const char* name : {"topic-nested-30000-levels", "topic-of-3-megabytes"}) {
      viewer.SetHelpFile(Damaged(name));
      viewer.ShowContext(HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH);
      QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
      QVERIFY2(browser->toPlainText().startsWith(HelpPageCutNotice()),
               qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") + browser->toPlainText().left(200)));
    }
  }

  // Help files that chmlib reads without complaint but whose topics once
  // froze the window for seconds to minutes, flooded its memory or read
  // local files. Each is shown in full view and drawn: the window's thread
  // is never busy for long, memory stays bounded, no local file is opened,
  // and a topic that had to be cut says so in its first line.
  void hostileContentKeepsTheWindowAnswering_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    QTest::newRow("tables nested 16 deep") << "tables-nested-16" << true;
    QTest::newRow("tables nested 20 deep") << "tables-nested-20" << true;
    QTest::newRow("tables nested 250 deep") << "tables-nested-250" << true;
    QTest::newRow("a table of 60 x 60 inside three others") << "table-60x60-in-3-tables" << true;
    QTest::newRow("256 small tables 4 deep side by side") << "tables-4-deep-side-by-side-16x16" << true;
    QTest::newRow("one word of 256 KB") << "word-of-256-kilobytes" << true;
    QTest::newRow("one word of 2 MB") << "word-of-2-megabytes" << true;
    QTest::newRow("2,000 style rules over 200 nested divs") << "style-rules-2000-over-200-divs" << true;
    QTest::newRow("30,000 options") << "options-30000" << true;
    QTest::newRow("10,000 contents entries 256 folders deep") << "contents-10000-entries-deep-paths" << false;
    QTest::newRow("10,000 contents names of 511 accents") << "contents-10000-names-of-combining-marks" << false;
    QTest::newRow("pictures named by local paths") << "pictures-from-the-disk" << false;
    QTest::newRow("8 pictures of 5600 x 5600") << "pictures-5600-square-8" << false;
    QTest::newRow("40 pictures of 5600 x 5600") << "pictures-5600-square-40" << false;
    QTest::newRow("elements nested 30,000 deep") << "topic-nested-30000-levels" << true;
    QTest::newRow("a topic of 3 MB") << "topic-of-3-megabytes" << true;
    QTest::newRow("3,990 spans each in a font of its own") << "fonts-3990-spans-each-its-own" << true;
    QTest::newRow("99,000 characters of every script") << "text-of-every-script" << true;
    QTest::newRow("a 4096 x 1024 picture named 200 times") << "picture-4096-by-1024-named-200-times" << false;
    QTest::newRow("a PNG with 470 MB of compressed text") << "png-with-60-text-chunks-of-8-megabytes" << false;
    QTest::newRow("a PNG of 1 GB of pixel data") << "png-with-a-gigabyte-after-its-pixels" << false;
    QTest::newRow("a JPEG of 1,000 scans") << "jpeg-progressive-2048-square-1000-scans" << false;
  }
  void hostileContentKeepsTheWindowAnswering() {
    QFETCH(QString, name);
    QFETCH(bool, cut);
    TOpenWatch watch(FDir.filePath(QStringLiteral("local")));
    const qint64 residentBefore = ResidentKilobytes();
    THelpViewer viewer;
    viewer.resize(860, 600);
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    viewer.SetHelpFile(Damaged(qPrintable(name)));
    // Reading, the contents and the topic's page.
    viewer.ShowContext(HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH);
    const qint64 opening = LongestStall(viewer);
    QVERIFY2(viewer.Message().isEmpty(), qPrintable(viewer.Message()));
    QElapsedTimer clock;
    clock.start();
    const QImage drawn = browser->grab().toImage();
    const qint64 drawing = clock.elapsed();
    QVERIFY(!drawn.isNull());
    QVERIFY2(opening < WindowBudgetMilliseconds && drawing < WindowBudgetMilliseconds,
             qPrintable(QStringLiteral("the window's thread was busy for %1 ms reading, %2 ms drawing")
                            .arg(opening)
                            .arg(drawing)));
    const qint64 grown = ResidentKilobytes() - residentBefore;
    QVERIFY2(grown < MemoryBudgetKilobytes, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
    QCOMPARE(browser->toPlainText().startsWith(HelpPageCutNotice()), cut);
    // Every picture of the topic is one the viewer answered with.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) {
          const QVariant picture = browser->document()->resource(QTextDocument::ImageResource,
                                                                 QUrl(it.fragment().charFormat().toImageFormat().name()));
          QVERIFY2(picture.userType() == QMetaType::QPixmap, picture.typeName());
        }
    QCOMPARE(watch.Opened(), QStringList());
  }

  // Pictures within the budget are shown, and a topic's pictures go when
  // the next topic comes: reading topic after topic of large pictures keeps
  // the memory of about one (kept, they would come to 240 MB).
  void picturesOfEarlierTopicsAreLetGo() {
    constexpr int side = 1150, topics = 16;
    QImage big(side, side, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(big.save(&buffer, "PNG"));
    ChmWriter::TChmArchive archive;
    std::vector<ChmWriter::TContextTarget> map;
    for (int topic = 1; topic <= topics; ++topic) {
      QString body;
      for (int picture = 0; picture < 3; ++picture) {
        const QString name = QStringLiteral("p%1-%2.png").arg(topic).arg(picture);
        archive.AddFile('/' + name.toStdString(), std::string(png.constData(), std::size_t(png.size())));
        body += QStringLiteral("<img src=\"%1\">").arg(name);
      }
      const std::string page = QStringLiteral("t%1.htm").arg(topic).toStdString();
      archive.AddFile('/' + page, Page("Pictures", body.toUtf8().constData()));
      map.push_back({std::uint32_t(topic), page});
    }
    const auto [ivb, strings] = ChmWriter::MakeContextMap(map);
    archive.AddFile("/#IVB", ivb);
    archive.AddFile("/#STRINGS", strings);
    const QString path = FDir.filePath(QStringLiteral("pictures.chm"));
    archive.WriteTo(path.toStdString());

    THelpViewer viewer;
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    viewer.SetHelpFile(path);
    viewer.ShowContext(1);
    QVERIFY(Shows(viewer));
    browser->grab();
    // Three pictures of 5 MB each, all within the budget: none is a placeholder.
    QCOMPARE(browser->PictureBudgetLeft(), HelpPicture::TopicBudget - 3 * side * side * 4);
    const qint64 afterOne = ResidentKilobytes();
    for (int topic = 2; topic <= topics; ++topic) {
      viewer.ShowContext(topic);
      QVERIFY(Shows(viewer));
      browser->grab();
    }
    const qint64 grown = ResidentKilobytes() - afterOne;
    QVERIFY2(grown < 150 * 1024 + AllocatorSlackKilobytes,
             qPrintable(QStringLiteral("grew by %1 kB over %2 more topics").arg(grown).arg(topics - 1)));
  }

  // A picture is decoded and scaled down once a topic, whatever it is named
  // and however often: every one of 200 references, by one name or by
  // others in other capitals, sized or not, shows the same picture at no
  // more than the largest side shown, and the budget pays for it once.
  void aPictureNamedOftenIsDecodedOnce() {
    THelpViewer viewer;
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    viewer.SetHelpFile(Damaged("picture-4096-by-1024-named-200-times"));
    viewer.ShowContext(HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    browser->grab();
    QCOMPARE(browser->PictureBudgetLeft(), HelpPicture::TopicBudget - 4096 * 1024 * 4);
    QSet<qint64> pixmaps;
    int references = 0;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) {
          const QPixmap picture = browser->document()
                                      ->resource(QTextDocument::ImageResource,
                                                 QUrl(it.fragment().charFormat().toImageFormat().name()))
                                      .value<QPixmap>();
          QCOMPARE(picture.size(), QSize(HelpPicture::MaxShownSide, HelpPicture::MaxShownSide / 4));
          pixmaps.insert(picture.cacheKey());
          ++references;
        }
    QCOMPARE(references, 200);
    QCOMPARE(pixmaps.size(), 1);
  }

  // --- The help window's manners -------------------------------------------

  void escapeClosesTheWindow_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the contents") << "treeContents";
    QTest::newRow("in the topic") << "browserTopic";
  }
  void escapeClosesTheWindow() {
    QFETCH(QString, focus);
    THelpViewer viewer;
    viewer.SetHelpFile(ShippedFile);
    viewer.ShowContents();
    QVERIFY(Shows(viewer));
    QVERIFY(QTest::qWaitForWindowActive(&viewer));
    QWidget* focused = viewer.findChild<QWidget*>(focus);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_Escape);
    QVERIFY(!viewer.isVisible());
  }

  // The contents mark the entry of the topic shown, however it was reached,
  // and none when the topic has no entry or a message is shown.
  void contentsFollowTheTopic() {
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    auto* tree = viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"));
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    auto current = [tree] { return tree->currentItem() != nullptr ? tree->currentItem()->text(0) : QString(); };
    viewer.ShowContext(100);
    QVERIFY(Shows(viewer));
    QCOMPARE(current(), QStringLiteral("Home"));
    viewer.ShowContext(300); // linked.htm#part
    QCOMPARE(current(), QStringLiteral("Fish & Chips"));
    viewer.ShowContext(200); // linked.htm
    QCOMPARE(current(), QStringLiteral("Second"));
    browser->backward();
    QCOMPARE(current(), QStringLiteral("Fish & Chips"));
    viewer.ShowContext(600); // in no entry
    QCOMPARE(current(), QString());
    QVERIFY(tree->selectedItems().isEmpty());
    browser->setSource(QUrl(QStringLiteral("chm:/index.htm")));
    QCOMPARE(current(), QStringLiteral("Home"));
    viewer.ShowContext(999); // a message
    QCOMPARE(current(), QString());
  }

  // While a file is read the window says so, in its page and its title;
  // closed meanwhile, it stays closed when the answer comes.
  void closedWhileLoadingStaysClosed() {
    THelpViewer viewer;
    viewer.show();
    viewer.SetHelpFile(Damaged("index-chunk-points-to-itself")); // the reader runs until its processor time is up
    viewer.ShowContext(HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH);
    QVERIFY(viewer.IsLoading());
    QVERIFY2(viewer.windowTitle().startsWith(QStringLiteral("Loading…")), qPrintable(viewer.windowTitle()));
    QVERIFY2(viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"))->toPlainText().startsWith(
                 QStringLiteral("Loading…")),
             "no Loading… in the page");
    viewer.close();
    QVERIFY(!Shows(viewer));
    QVERIFY(!viewer.isVisible());
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Torvel Chain Calculator Help"));
  }

  // Entries show whole where the pane allows (it widens to the shipped
  // contents' widest entry); one longer than any pane is cut with "…"
  // and shows whole in its tool tip.
  void contentsEntriesReadInFull() {
    THelpViewer viewer;
    viewer.SetHelpFile(ShippedFile);
    viewer.ShowContents();
    QVERIFY(Shows(viewer));
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    auto* tree = viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"));
    const QFontMetrics metrics(tree->font());
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
      const QRect shown = tree->visualItemRect(*it);
      QVERIFY2(shown.width() >= metrics.horizontalAdvance((*it)->text(0)) + 4,
               qPrintable(QStringLiteral("\"%1\" in %2 pixels").arg((*it)->text(0)).arg(shown.width())));
      QCOMPARE((*it)->toolTip(0), (*it)->text(0));
    }
    viewer.SetHelpFile(FLongNames);
    viewer.ShowContents();
    QVERIFY(Shows(viewer));
    QTreeWidgetItem* longest = tree->topLevelItem(1);
    QCOMPARE(longest->text(0), LongEntryName());
    QCOMPARE(longest->toolTip(0), LongEntryName());
    QVERIFY(tree->width() <= viewer.width() / 2 + tree->frameWidth() * 2);
  }

  // Drawn with a dark palette, every line of the shipped overview (headings,
  // text, links, the table) stands out from the background: no colour is
  // fixed, each comes from the palette.
  void topicReadsWellInADarkTheme() {
    const QString style = QApplication::style()->name();
    QApplication::setStyle(QStringLiteral("Fusion"));
    auto restore = qScopeGuard([&] { QApplication::setStyle(style); });
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Link, QColor(42, 130, 218));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    THelpViewer viewer;
    viewer.setPalette(dark);
    viewer.resize(860, 600);
    viewer.SetHelpFile(ShippedFile);
    viewer.ShowContents();
    QVERIFY(Shows(viewer));
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    const QImage shot = browser->grab().toImage();
    const QPoint origin = browser->viewport()->geometry().topLeft();
    const QColor background = browser->palette().color(QPalette::Base);
    int lines = 0;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
      if (block.text().trimmed().isEmpty()) continue;
      const QRect area = browser->document()->documentLayout()->blockBoundingRect(block).toAlignedRect()
                             .translated(origin).intersected(shot.rect());
      if (area.isEmpty()) continue;
      double best = 1;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, Contrast(shot.pixelColor(x, y), background));
      QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("\"%1\": contrast %2").arg(block.text()).arg(best)));
      ++lines;
    }
    QVERIFY(lines > 10);
  }

  // A screen reader gets the topic as a document whose text it can read:
  // the page's words, table cells included, without the private characters
  // the text engine marks tables and cells with.
  void topicIsADocumentForScreenReaders() {
    THelpViewer viewer;
    viewer.SetHelpFile(ShippedFile);
    viewer.ShowContext(HelpTopicMap::IDH_LINKS_IN_UNTWISTED_CHAIN);
    QVERIFY(Shows(viewer));
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    QAccessibleInterface* topic = QAccessible::queryAccessibleInterface(browser);
    QVERIFY(topic != nullptr);
    QCOMPARE(topic->role(), QAccessible::Document);
    QCOMPARE(topic->text(QAccessible::Name), QStringLiteral("Help topic"));
    QVERIFY(topic->state().readOnly);
    QAccessibleTextInterface* text = topic->textInterface();
    QVERIFY(text != nullptr);
    const QString all = text->text(0, text->characterCount());
    QCOMPARE(all.size(), text->characterCount());
    for (const QChar c : all)
      QVERIFY2(c.category() != QChar::Other_PrivateUse && !c.isNonCharacter() && c != QChar::ParagraphSeparator &&
                   c != QChar::ObjectReplacementCharacter,
               qPrintable(QStringLiteral("U+%1 in the text").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    QVERIFY2(all.contains(QStringLiteral("Allowed range\n0 to 4")), qPrintable(all));
    const int word = int(all.indexOf(QStringLiteral("Suggested")));
    int start = 0, end = 0;
    QCOMPARE(text->textAtOffset(word + 2, QAccessible::WordBoundary, &start, &end), QStringLiteral("Suggested"));
    QVERIFY(QRect(browser->mapToGlobal(QPoint(0, 0)), browser->size()).contains(text->characterRect(word).center()));
    QCOMPARE(QAccessible::queryAccessibleInterface(viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents")))
                 ->text(QAccessible::Name),
             QStringLiteral("Contents"));
  }

  // What the reader process hands back is only taken whole and well formed:
  // a reader killed halfway, or one writing nonsense, makes a damaged file.
  void readerOutputIsChecked_data() {
    auto u32 = [](quint32 v) {
      QByteArray b(4, '\0');
      for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
      return b;
    };
    const QByteArray magic(HelpReader::Magic);
    const QByteArray file = u32(6) + "/a.htm" + u32(3) + "abc";
    const QByteArray end = u32(HelpReader::EndMark);
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("files");
    QTest::newRow("one file") << magic + file + end << 1;
    QTest::newRow("no files") << magic + end << 0;
    QTest::newRow("cut before the end mark") << magic + file << -1;
    QTest::newRow("cut inside a file") << magic + file.left(12) << -1;
    QTest::newRow("bytes after the end mark") << magic + file + end + "x" << -1;
    QTest::newRow("length beyond the output") << magic + u32(6) + "/a.htm" + u32(1000) + "abc" + end << -1;
    QTest::newRow("path without leading slash") << magic + u32(5) + "a.htm" + u32(0) + end << -1;
    QTest::newRow("empty path") << magic + u32(0) + u32(0) + end << -1;
    QTest::newRow("wrong magic") << QByteArray("TorvelHelpFiles 9\n") + end << -1;
    QTest::newRow("nothing") << QByteArray() << -1;
  }
  void readerOutputIsChecked() {
    QFETCH(QByteArray, output);
    QFETCH(int, files);
    const auto parsed = ParseHelpReaderOutput(output);
    QCOMPARE(parsed.has_value(), files >= 0);
    if (parsed) QCOMPARE(int(parsed->size()), files);
    if (files == 1) {
      QCOMPARE(parsed->front().first, QStringLiteral("/a.htm"));
      QCOMPARE(parsed->front().second, QByteArray("abc"));
    }
  }

  // The fonts the reduction counts are the fonts the text engine takes
  // from the page: pages of elements it styles by itself, style rules and
  // style attributes nested at random, each with more fonts than a page may
  // have, come to the text engine with no more than the bound.
  void reducedPageUsesBoundedFonts_data() {
    QTest::addColumn<int>("seed");
    for (int seed : {1, 2, 3, 4, 5, 6, 7, 8}) QTest::addRow("seed %d", seed) << seed;
  }
  void reducedPageUsesBoundedFonts() {
    QFETCH(int, seed);
    std::uint32_t state = std::uint32_t(seed) * 2654435761u;
    auto next = [&state](int n) {
      state = state * 1664525u + 1013904223u;
      return int((state >> 8) % std::uint32_t(n));
    };
    const QStringList elements{"b", "i", "em", "strong", "code", "tt", "kbd", "samp", "var", "cite", "dfn", "big",
                               "small", "sub", "sup", "span", "u", "a", "h1", "h2", "h3", "h4", "h5", "h6", "p",
                               "div", "pre", "th", "td", "li", "center", "font"};
    const QStringList declarations{"font-size: 13.7pt", "font-size: 9pt", "font-size: 15px", "font-size: large",
                                   "font-size: small", "font-size: xx-large", "font-size: 2em", "font-weight: 300",
                                   "font-weight: bold", "font-weight: normal", "font-style: oblique",
                                   "font-style: normal", "font-family: Courier New", "font-family: Georgia, serif",
                                   "font-family: monospace", "font-variant: small-caps", "vertical-align: super"};
    QString sheet = "<style>";
    for (int rule = 0; rule < 24; ++rule)
      sheet += QStringLiteral("%1.c%2 %3 { %4; %5 }\n")
                   .arg(elements[next(elements.size())]).arg(next(4)).arg(elements[next(elements.size())])
                   .arg(declarations[next(declarations.size())], declarations[next(declarations.size())]);
    QString body;
    for (int run = 0; run < 600; ++run) {
      QStringList open;
      for (int d = 1 + next(5); d > 0; --d) {
        open.prepend(elements[next(elements.size())]);
        body += QStringLiteral("<%1 class=\"c%2\" style=\"%3\">")
                    .arg(open.first()).arg(next(4)).arg(declarations[next(declarations.size())]);
      }
      body += QString::fromUtf8("x\u03b1\u4e00, ");
      for (const QString& name : open) body += "</" + name + ">";
    }
    const THelpPage page = ReduceHelpPage(sheet + "</style>" + body, QStringLiteral("/a.htm"), {});
    QVERIFY(page.Cut);
    QTextDocument document;
    document.setHtml(page.Html);
    QSet<QString> fonts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        // What makes the engine load another font (not underlines, say).
        const QTextCharFormat format = it.fragment().charFormat();
        const QFont font = format.font();
        const auto position = format.verticalAlignment();
        const bool smaller = position == QTextCharFormat::AlignSubScript || position == QTextCharFormat::AlignSuperScript;
        fonts.insert(QStringList{font.families().join(u','), QString::number(font.pointSizeF()),
                                 QString::number(font.pixelSize()), QString::number(font.weight()),
                                 QString::number(font.style()), QString::number(font.capitalization()),
                                 QString::number(smaller ? position : 0)}
                         .join(u'|'));
      }
    QVERIFY2(fonts.size() <= HelpPage::MaxFonts, qPrintable(QStringLiteral("%1 fonts").arg(fonts.size())));
  }

  void linksBetweenTopics() {
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    viewer.ShowContext(100);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    QVERIFY(browser != nullptr);
    // Keyboard: Tab selects the first link, Enter follows it.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/sub/linked.htm"));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Linked Topic"));
    // "../index.htm" from inside sub/ leads back home.
    browser->setSource(browser->source().resolved(QUrl(QStringLiteral("../index.htm"))));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
    // A link to a page that is not in the file says so.
    browser->setSource(browser->source().resolved(QUrl(QStringLiteral("missing.htm"))));
    QCOMPARE(viewer.CurrentTopic(), QString());
    QVERIFY2(viewer.Message().contains(QStringLiteral("\"/missing.htm\" is not in the help file")),
             qPrintable(viewer.Message()));
    QVERIFY(browser->isBackwardAvailable());
  }

  // Every way a topic can name a picture or style sheet on the disk, read
  // through the document itself (which, left an empty answer, goes to the
  // disk on its own): nothing but the help file's own files ever loads.
  void resourcesComeOnlyFromTheFile_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loaded");
    const int image = QTextDocument::ImageResource, css = QTextDocument::StyleSheetResource;
    const QString png = FDir.filePath(QStringLiteral("local.png"));
    const QString sheet = FDir.filePath(QStringLiteral("local.css"));
    QTest::newRow("image inside") << image << "chm:/pics/dot.png" << true;
    QTest::newRow("dot-dot stops at the root") << image << "chm:/sub/../../../pics/dot.png" << true;
    QTest::newRow("missing inside") << image << "chm:/pics/none.png" << false;
    QTest::newRow("image as local file URL") << image << QUrl::fromLocalFile(png).toString() << false;
    QTest::newRow("image as plain path") << image << png << false;
    QTest::newRow("image relative to the working folder") << image << "local.png" << false;
    QTest::newRow("style sheet as plain path") << css << sheet << false;
    QTest::newRow("style sheet as local file URL") << css << QUrl::fromLocalFile(sheet).toString() << false;
    QTest::newRow("style sheet relative to the working folder") << css << "local.css" << false;
    QTest::newRow("web address") << image << "http://example.invalid/dot.png" << false;
  }
  void resourcesComeOnlyFromTheFile() {
    QFETCH(int, type);
    QFETCH(QString, url);
    QFETCH(bool, loaded);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir.path()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    // Once before any topic (the document has no address to resolve
    // against) and once on a topic.
    for (const bool onTopic : {false, true}) {
      THelpViewer viewer;
      viewer.SetHelpFile(FFixture);
      if (onTopic) {
        viewer.ShowContext(200);
        QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
      }
      QTextDocument* document = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"))->document();
      QVariant data;
      QVERIFY(QMetaObject::invokeMethod(document, "loadResource", Qt::DirectConnection, Q_RETURN_ARG(QVariant, data),
                                        Q_ARG(int, type), Q_ARG(QUrl, QUrl(url))));
      // The document hands pictures back decoded. Every picture is a real
      // one (for a null one the document would load the address itself):
      // the file's own 3 x 2 dot, or the placeholder.
      const QImage image = data.userType() == QMetaType::QPixmap ? data.value<QPixmap>().toImage()
                           : data.userType() == QMetaType::QImage ? data.value<QImage>()
                                                                  : QImage::fromData(data.toByteArray());
      if (type == QTextDocument::ImageResource) QVERIFY(!image.isNull());
      const bool got = type != QTextDocument::ImageResource ? !data.toString().isEmpty() : image.size() == QSize(3, 2);
      // Before a topic the help file is not open yet: nothing loads at all.
      QVERIFY2(got == (loaded && onTopic), qPrintable(QStringLiteral("loaded: %1, on topic: %2").arg(got).arg(onTopic)));
    }
  }

  void contentsTree() {
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    viewer.ShowContents();
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/index.htm")); // the default topic
    auto* tree = viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"));
    QVERIFY(tree->isVisible());
    QCOMPARE(TreeNames(tree), (QStringList{QStringLiteral("Home"), QStringLiteral(">Fish & Chips"),
                                           QStringLiteral(">Heading only"), QStringLiteral("Second")}));
    QTreeWidgetItem* fish = tree->topLevelItem(0)->child(0);
    emit tree->itemClicked(fish, 0);
    QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/sub/linked.htm"));
    QCOMPARE(tree->currentItem(), fish);
    // A heading without a topic leaves the page alone.
    emit tree->itemClicked(tree->topLevelItem(0)->child(1), 0);
    QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/sub/linked.htm"));
    // Asking for the contents again starts at the overview once more.
    viewer.ShowContents();
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/index.htm"));
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
  }

  void shippedFileOpensEveryField_data() {
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("byDefault");
    QTest::newRow("first length") << HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH
                                  << "First Untwisted Chain Length" << "4 to 1200" << "30";
    QTest::newRow("last length") << HelpTopicMap::IDH_LAST_UNTWISTED_CHAIN_LENGTH
                                 << "Last Untwisted Chain Length" << "3 to 2000" << "180";
    QTest::newRow("test count") << HelpTopicMap::IDH_REVOLUTIONS_TEST_COUNT
                                << "Revolutions Test Count" << "100 to 1000000" << "40000";
    QTest::newRow("threshold") << HelpTopicMap::IDH_THRESHOLD_COLLISION_ANGLE
                               << "Threshold Collision Angle (x10^-8)" << "100 to 100000" << "1000";
    QTest::newRow("links weight") << HelpTopicMap::IDH_LINKS_IN_UNTWISTED_CHAIN
                                  << "Links in Untwisted Chain" << "0 to 4" << "1";
    QTest::newRow("angle weight") << HelpTopicMap::IDH_COLLISION_ANGLE << "Collision Angle" << "0 to 4" << "2";
    QTest::newRow("time weight") << HelpTopicMap::IDH_ELAPSED_TIME_BETWEEN_CONTACT
                                 << "Elapsed Time Between Contact" << "0 to 4" << "2";
    QTest::newRow("revolutions weight") << HelpTopicMap::IDH_TORVEL_REVOLUTIONS_BETWEEN_CONTACT
                                        << "Torvel Revolutions Between Contact" << "0 to 4" << "1";
  }
  void shippedFileOpensEveryField() {
    QFETCH(int, context);
    QFETCH(QString, label);
    QFETCH(QString, range);
    QFETCH(QString, byDefault);
    THelpViewer viewer;
    viewer.SetHelpFile(ShippedFile);
    viewer.ShowContext(context);
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), label);
    const QString text = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"))->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Allowed range\n") + range) ||
                 text.contains(QStringLiteral("Allowed range\t") + range),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Default\n") + byDefault + u'\n') ||
                 text.contains(QStringLiteral("Default\t") + byDefault + u'\n'),
             qPrintable(text));
  }

  // The file's whole context map: exactly the eight field numbers, each
  // reaching a topic inside, stored relative so the file can move.
  void shippedContextMapIsComplete() {
    THelpChmFile file;
    QVERIFY(file.Open(ShippedFile));
    const auto targets = file.ContextTargets();
    QCOMPARE(targets.keys(), (QList<quint32>{4208, 4224, 4240, 4256, 4288, 4304, 4320, 4336}));
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
      QVERIFY2(!it.value().startsWith(u'/') && !it.value().contains(u'\\'), qPrintable(it.value()));
      QVERIFY2(file.Contains(u'/' + it.value()), qPrintable(it.value()));
    }
    QCOMPARE(file.ResolveTarget(file.DefaultTopic()), QStringLiteral("/topics/overview.html"));
  }

  void shippedContents() {
    THelpViewer viewer;
    viewer.SetHelpFile(ShippedFile);
    viewer.ShowContents();
    QVERIFY2(Shows(viewer), qPrintable(viewer.Message()));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Torvel Chain Calculator"));
    const QStringList names = TreeNames(viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents")));
    for (const char* label : {"First Untwisted Chain Length", "Last Untwisted Chain Length", "Revolutions Test Count",
                              "Threshold Collision Angle (x10^-8)", "Links in Untwisted Chain", "Collision Angle",
                              "Elapsed Time Between Contact", "Torvel Revolutions Between Contact"})
      QVERIFY2(names.contains(QStringLiteral(">>") + QLatin1String(label)), label);
  }

  void f1FindsContextThroughParents_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("context");
    QTest::newRow("field") << "field" << 4256;
    QTest::newRow("inside a field") << "inner" << 4256;
    QTest::newRow("zero defers to parent") << "zeroField" << 4208;
    QTest::newRow("button") << "button" << 0;
    QTest::newRow("panel") << "panel" << 0;
    QTest::newRow("window") << "window" << 0;
    QTest::newRow("nothing focused") << "" << 0;
  }
  void f1FindsContextThroughParents() {
    QFETCH(QString, focus);
    QFETCH(int, context);
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("panel"));
    auto* field = new QLineEdit(panel);
    field->setObjectName(QStringLiteral("field"));
    field->setProperty(HelpContextProperty, HelpTopicMap::IDH_THRESHOLD_COLLISION_ANGLE);
    auto* inner = new QWidget(field);
    inner->setObjectName(QStringLiteral("inner"));
    auto* group = new QWidget(panel);
    group->setProperty(HelpContextProperty, HelpTopicMap::IDH_FIRST_UNTWISTED_CHAIN_LENGTH);
    auto* zeroField = new QLineEdit(group);
    zeroField->setObjectName(QStringLiteral("zeroField"));
    zeroField->setProperty(HelpContextProperty, 0);
    auto* button = new QPushButton(QStringLiteral("Run"), panel);
    button->setObjectName(QStringLiteral("button"));

    const QWidget* focused = focus.isEmpty() ? nullptr
                             : focus == u"window" ? &window
                                                  : window.findChild<QWidget*>(focus);
    QVERIFY(focus.isEmpty() || focused != nullptr);
    QCOMPARE(FindHelpContext(focused), context);

    THelpViewer viewer;
    viewer.SetHelpFile(ShippedFile);
    QCOMPARE(viewer.ShowHelpFor(focused), context != 0);
    Shows(viewer);
    QCOMPARE(viewer.isVisible(), context != 0); // nothing at all for a button
    if (context != 0) QCOMPARE(viewer.CurrentTitle().isEmpty(), false);
  }
};

QTEST_MAIN(THelpViewerTest)
#include "HelpViewerTest.moc"
