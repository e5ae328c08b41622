#include "TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "JsonReport.h"
#include "TorvelVersion.h"

namespace {

[[noreturn]] void Fail(const QString& path, const QString& cause) {
  const QString message = QCoreApplication::translate("TableFile", "Cannot save the table as \"%1\": %2")
                              .arg(QDir::toNativeSeparators(path), cause);
  throw ETableFileError(message.toStdString());
}

}  // namespace

QByteArray TableFileText(const TableRows& rows, const TRunSettings& settings, TTableFileFormat format) {
  switch (format) {
    case TTableFileFormat::Csv:
      return QByteArray::fromStdString(CsvText(rows, "\n"));
    case TTableFileFormat::Json:
      return QByteArray::fromStdString(JsonReport(settings, rows, torvel::Version, "\n"));
    case TTableFileFormat::TabSeparated:
      break;
  }
  return QByteArray::fromStdString(TableText(rows, "\n"));
}

QString TableFileSuffix(TTableFileFormat format) {
  switch (format) {
    case TTableFileFormat::Csv:
      return QStringLiteral("csv");
    case TTableFileFormat::Json:
      return QStringLiteral("json");
    case TTableFileFormat::TabSeparated:
      break;
  }
  return QStringLiteral("txt");
}

void WriteTableFile(const QString& path, const TableRows& rows, const TRunSettings& settings,
                    TTableFileFormat format) {
  // QSaveFile would rename its temporary file over a device or a pipe as
  // readily as over a file.
  const QFileInfo target(path);
  if (target.exists() && !target.isFile())
    Fail(path, target.isDir() ? QCoreApplication::translate("TableFile", "it is a folder")
                              : QCoreApplication::translate("TableFile", "it is not a regular file"));
  QSaveFile file(path);
  // Unbuffered, so that every write reaches the file at once and a failing
  // one marks the file as failed. Buffered, the last bytes would only be
  // written when commit() flushes them, and Qt 6.4's commit() renames the
  // file over the target even when that flush fails (a full disk).
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(path, file.errorString());
  const QByteArray text = TableFileText(rows, settings, format);
  // A write that stops part-way reports only the bytes it wrote; writing the
  // rest brings out the cause (a full disk, a size limit).
  for (qint64 done = 0; done < text.size();) {
    const qint64 written = file.write(text.constData() + done, text.size() - done);
    if (written <= 0) Fail(path, file.errorString());
    done += written;
  }
  if (!file.commit()) Fail(path, file.errorString());
}
