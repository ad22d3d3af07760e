#include "filelist/file_list.h"

#include "platform/controls.h"

namespace orvellis {

void AppendEntry(ListControl& list, const QString& path) { list.Add(path); }

namespace {

QString CollapseDoubledSeparators(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
            out += u'/';
            i += 2;  // non-overlapping: "///" leaves "//"
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

}  // namespace

QString CollapsePathSlashes(const QString& path) {
    if (path.isEmpty() || path.front() != u'/') return CollapseDoubledSeparators(path);
    qsizetype first = 1;
    while (first < path.size() && path[first] == u'/') ++first;
    return u'/' + CollapseDoubledSeparators(QStringView(path).mid(first));
}

bool IsInFileList(const ListControl& list, const QString& path) {
    bool found = false;
    const int count = list.Count();
    for (int i = 1; i <= count; ++i) {
        if (list.Text(i) == path) found = true;
    }
    return found;
}

}  // namespace orvellis
