#include "paths.h"

#include <QFileInfo>

namespace tarnwick {
namespace {

bool IsDriveLetter(QChar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// "/", "C:/" or "//server/" (a path already normalised).
bool IsRoot(const QString& p) {
  if (p == u"/") return true;
  if (p.size() == 3 && IsDriveLetter(p[0]) && p[1] == u':' && p[2] == u'/') return true;
  if (p.size() > 3 && p.startsWith(u"//") && p.endsWith(u'/')) {
    return p.indexOf(u'/', 2) == p.size() - 1;
  }
  return false;
}

}  // namespace

QString NormalizedPath(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  return p;
}

TFileType FileType(const QString& path) {
  QString p = NormalizedPath(path);
  if (p.isEmpty() || p.contains(u'<') || p.contains(u'>')) return kNothing;
  if (p.size() == 2 && IsDriveLetter(p[0]) && p[1] == u':') p += u'/';
  const QFileInfo info(p);
  if (!info.exists()) return kNothing;
  return info.isDir() ? kDirectory : kFile;
}

QString DirectoryPart(const QString& path) {
  const QString p = NormalizedPath(path);
  if (p == u"." || p == u".." || IsRoot(p)) return p;
  const qsizetype last = p.lastIndexOf(u'/');
  if (last < 0) return {};
  const QString withSlash = p.left(last + 1);
  return IsRoot(withSlash) ? withSlash : p.left(last);
}

std::int32_t IntegerValue(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\v' || text[i] == u'\f' ||
                   text[i] == u'\r' || text[i] == u' ')) {
    ++i;
  }
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  std::uint32_t base = 10;
  if (i < n && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i < n && text[i] == u'%') {
    base = 2;
    ++i;
  }
  std::uint32_t value = 0;  // unsigned: wraps without notice
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    std::uint32_t digit = 99;
    if (c >= u'0' && c <= u'9') digit = static_cast<std::uint32_t>(c - u'0');
    else if (c >= u'A' && c <= u'F') digit = static_cast<std::uint32_t>(c - u'A' + 10);
    else if (c >= u'a' && c <= u'f') digit = static_cast<std::uint32_t>(c - u'a' + 10);
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (negative) value = 0U - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace tarnwick
