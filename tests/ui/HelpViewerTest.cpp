// The help viewer on a small help file made here (with the quirks other
// compilers leave in real files) and on the shipped TorvelAngleHelp.chm.
#include "ChmWriter.h"
#include "HelpBrowser.h"
#include "HelpChmFile.h"
#include "HelpContext.h"
#include "HelpTopicMap.h"
#include "HelpViewer.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString ShippedFile = QStringLiteral(TORVEL_HELP_FILE);

std::string Page(const char* title, const char* body) {
  return std::string("<html><head><title>") + title + "</title></head><body>" + body + "</body></html>";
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
  QString FNotHelp;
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
    archive.AddFile("/#SYSTEM", ChmWriter::MakeSystemFile("toc.hhc", "index.htm", "Fixture Help", 0x409));
    const auto [ivb, strings] = ChmWriter::MakeContextMap({
        {100, "index.htm"},
        {200, "/home/builder/work/project/help/sub/linked.htm"}, // absolute build path
        {300, "C:\\Build\\Help\\sub\\linked.htm#part"},          // Windows build path
        {400, "gone.htm"},                                       // mapped, topic missing
        {500, "../../../../etc/hostname"},                       // climbs out: never the disk
    });
    archive.AddFile("/#IVB", ivb);
    archive.AddFile("/#STRINGS", strings);
    FFixture = FDir.filePath(QStringLiteral("fixture.chm"));
    archive.WriteTo(FFixture.toStdString());

    FNotHelp = FDir.filePath(QStringLiteral("TorvelAngleHelp.chm"));
    QFile text(FNotHelp);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a compiled help file\n");
  }

  // A modal dialog would stop the test; close it and fail instead.
  void init() {
    FModalSeen.clear();
    FModalWatch.start();
  }
  void cleanup() {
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
    QVERIFY(viewer.ShowContext(context));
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
    QVERIFY(viewer.ShowContext(100));
    QVERIFY(!viewer.ShowContext(context));
    QVERIFY(viewer.isVisible());
    QCOMPARE(viewer.CurrentTopic(), QString());
    QVERIFY2(viewer.Message().contains(QStringLiteral("no topic for help context %1").arg(context)),
             qPrintable(viewer.Message()));
    // The viewer goes on: the topic shown before the message shows again.
    QVERIFY(viewer.ShowContext(100));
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
    QVERIFY(!(askContents ? viewer.ShowContents() : viewer.ShowContext(HelpTopicMap::IDH_THRESHOLD_COLLISION_ANGLE)));
    QVERIFY(viewer.isVisible());
    QVERIFY2(viewer.Message().contains(QStringLiteral("could not be opened")), qPrintable(viewer.Message()));
    QVERIFY2(viewer.Message().contains(path), qPrintable(viewer.Message()));
    QCOMPARE(viewer.findChild<QTreeWidget*>(QStringLiteral("treeContents"))->topLevelItemCount(), 0);
    // Pointed at a real file, the same viewer works.
    viewer.SetHelpFile(FFixture);
    QVERIFY(viewer.ShowContext(100));
    QCOMPARE(viewer.CurrentTitle(), QStringLiteral("Fixture Home"));
  }

  void linksBetweenTopics() {
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    QVERIFY(viewer.ShowContext(100));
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

  void resourcesComeOnlyFromTheFile_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("image");
    QTest::newRow("image inside") << "chm:/pics/dot.png" << true;
    QTest::newRow("dot-dot stops at the root") << "chm:/sub/../../../pics/dot.png" << true;
    QTest::newRow("local file") << "file:///etc/hostname" << false;
    QTest::newRow("web address") << "http://example.invalid/dot.png" << false;
    QTest::newRow("missing inside") << "chm:/pics/none.png" << false;
  }
  void resourcesComeOnlyFromTheFile() {
    QFETCH(QString, url);
    QFETCH(bool, image);
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    QVERIFY(viewer.ShowContext(200));
    auto* browser = viewer.findChild<THelpBrowser*>(QStringLiteral("browserTopic"));
    const QVariant data = browser->loadResource(QTextDocument::ImageResource, QUrl(url));
    QCOMPARE(data.isValid(), image);
    if (image) QCOMPARE(QImage::fromData(data.toByteArray()).size(), QSize(3, 2));
    // The topic's own image reached the document.
    const QVariant shown = browser->document()->resource(QTextDocument::ImageResource,
                                                         QUrl(QStringLiteral("chm:/pics/dot.png")));
    QVERIFY(shown.isValid());
  }

  void contentsTree() {
    THelpViewer viewer;
    viewer.SetHelpFile(FFixture);
    QVERIFY(viewer.ShowContents());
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
    // Asking for the contents again keeps the topic the reader is on.
    QVERIFY(viewer.ShowContents());
    QCOMPARE(viewer.CurrentTopic(), QStringLiteral("/sub/linked.htm"));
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
    QVERIFY2(viewer.ShowContext(context), qPrintable(viewer.Message()));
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
    QVERIFY(viewer.ShowContents());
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
    QCOMPARE(viewer.isVisible(), context != 0); // nothing at all for a button
    if (context != 0) QCOMPARE(viewer.CurrentTitle().isEmpty(), false);
  }
};

QTEST_MAIN(THelpViewerTest)
#include "HelpViewerTest.moc"
