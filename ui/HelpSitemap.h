// Reads the table of contents of a compiled help file: an HTML "sitemap"
// (.hhc) of nested <UL> lists whose <OBJECT type="text/sitemap"> items carry
// a "Name" and a "Local" (the topic) parameter.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct THelpSitemapEntry {
  QString Name;
  QString Local; // as written in the sitemap; may be empty for a heading
  std::vector<THelpSitemapEntry> Children;
};

// Parses sitemap HTML. Tolerant of the loose HTML these files are written
// in (upper or lower case, unclosed <LI>, stray lists); never fails.
std::vector<THelpSitemapEntry> ParseSitemap(const QString& html);

// Decodes sitemap bytes with the character set they declare (UTF-8 if none).
QString DecodeHelpHtml(const QByteArray& bytes);
