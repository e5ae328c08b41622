// Times what the help window's thread does with a topic: reducing it, laying
// it out at the topic pane's width and drawing the first screen of it, for
// table shapes at and beyond the reduction's bounds (tables inside tables,
// wide tables, many small nested tables side by side, spanned columns) and a
// page of the program's own kind. The text engine lays out a table inside a
// table again for each pass of the tables around it, so the shapes are
// written the way a hostile help file would write them and the reduction
// decides what of them reaches the engine.
//
//   QT_QPA_PLATFORM=offscreen build/bench/torvel-help-layout
//
// The CPU time is the figure to read (the machine is shared); the reduced
// page's table places and whether it was cut are given as counters.
#include "HelpPage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The topic pane's width and height in the viewer's default window.
constexpr int PaneWidth = 600;
constexpr int PaneHeight = 560;

QString Words(int rows, int columns, const QString& cellAttributes = {}) {
  QString table = QStringLiteral("<table border=1>");
  for (int r = 0; r < rows; ++r) {
    table += QStringLiteral("<tr>");
    for (int c = 0; c < columns; ++c)
      table += QStringLiteral("<td%1>word%2 xx</td>").arg(cellAttributes).arg(r * columns + c);
    table += QStringLiteral("</tr>");
  }
  return table + QStringLiteral("</table>");
}

// `inner` inside `levels` tables of one row of two cells, the first half
// the page wide.
QString Wrapped(QString inner, int levels) {
  for (int i = 0; i < levels; ++i)
    inner = QStringLiteral("<table border=1 width=\"100%\"><tr><td width=\"50%\">") + inner +
            QStringLiteral("</td><td>side text here</td></tr></table>");
  return inner;
}

// A table of `rows` x `columns` cells, each holding `inner`.
QString Around(const QString& inner, int rows, int columns) {
  QString table = QStringLiteral("<table border=1>");
  for (int r = 0; r < rows; ++r) {
    table += QStringLiteral("<tr>");
    for (int c = 0; c < columns; ++c) table += QStringLiteral("<td>") + inner + QStringLiteral("</td>");
    table += QStringLiteral("</tr>");
  }
  return table + QStringLiteral("</table>");
}

QString OwnKind() {
  QString page = QStringLiteral("<h1>Links in untwisted chain</h1>");
  for (int i = 0; i < 20; ++i)
    page += QStringLiteral("<p>The number of links the chain holds before it first twists, counted from the "
                           "first link that touches the wheel.</p>");
  return page + Words(6, 2);
}

int Places(const QString& html) {
  return int(html.count(QStringLiteral("<td")));
}

void Show(benchmark::State& state, const QString& topic) {
  THelpPage page;
  for (auto _ : state) {
    page = ReduceHelpPage(topic, QStringLiteral("/topic.htm"), {});
    QTextDocument document;
    document.setHtml(page.Html);
    document.setTextWidth(PaneWidth);
    benchmark::DoNotOptimize(document.size());
    QImage screen(PaneWidth, PaneHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    document.drawContents(&painter, QRectF(0, 0, PaneWidth, PaneHeight));
  }
  state.counters["places"] = Places(page.Html);
  state.counters["cut"] = page.Cut ? 1 : 0;
}

void Register(const std::string& name, const QString& topic) {
  benchmark::RegisterBenchmark(name.c_str(), [topic](benchmark::State& state) { Show(state, topic); })
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.5);
}

void RegisterShapes() {
  Register("OwnKind", OwnKind());
  Register("Flat/64x64", Words(64, 64));
  for (int levels = 0; levels <= 4; ++levels) {
    const std::string at = "/levels:" + std::to_string(levels + 1);
    Register("Nested60x60" + at, Wrapped(Words(60, 60), levels));
    Register("NestedWide64" + at, Wrapped(Words(8, 64), levels));
    Register("NestedColspan" + at, Wrapped(Words(64, 8, QStringLiteral(" colspan=8")), levels));
    if (levels > 0) Register("SideBySide8x8" + at, Around(Wrapped(Words(4, 4), levels - 1), 8, 8));
    Register("NestedText" + at, Wrapped(QStringLiteral("<p>") + QStringLiteral("words of text ").repeated(8000) +
                                            QStringLiteral("</p>"),
                                        levels));
  }
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  RegisterShapes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
