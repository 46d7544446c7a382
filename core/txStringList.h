#pragma once
// txStringList: the language's string array and the general list of texts
// of the data library (lines of a file, fields of a split text, extension
// and column names, directory listings). Besides its strings it carries the
// name of the table column and of the file the strings came from.
#include <vector>

#include "txString.h"
#include "txTypes.h"

class txStringList : public std::vector<txString> {
public:
    txStringList() = default;

    txint64 count() const { return static_cast<txint64>(size()); }
    // The list must not be empty.
    txString first() const { return front(); }
    // pos must lie inside the list.
    void removeAt(txint64 pos) { erase(begin() + static_cast<difference_type>(pos)); }
    void prepend(const txString &s) { insert(begin(), s); }
    void append(const txString &s) { push_back(s); }
    void append(const char *s) { emplace_back(s); }
    // Appends copies of the other list's strings; the names stay.
    void append(const txStringList &other);

    const char *getFileName() const { return fileName_.c_str(); }
    const char *getColumnName() const { return columnName_.c_str(); }
    void setFileName(const char *name) { fileName_ = name ? name : ""; }
    void setColumnName(const char *name) { columnName_ = name ? name : ""; }

    // Fields of text at sep: every separator ends a field, and the rest
    // after the last one is a field only when it is not empty.
    static txStringList split(char sep, const txString &text);
    // Lines of text: CR, LF, CR LF and LF CR each end one line.
    static txStringList splitLines(const txString &text);

    // Replaces the list by the lines of a text file (CR removed, split at
    // LF; the text ends at the first NUL byte). On failure prints a message
    // and returns false; the list keeps its content.
    bool readFile(const txString &fileName);

private:
    txString columnName_;
    txString fileName_;
};

// The current working directory; empty when it cannot be read.
txString currentDirectory();
// Names in the current directory that match a wildcard ("*" any run, "?"
// one character, "[...]" a set); case-sensitive over the whole name, in
// the order the directory delivers them, never "." or "..".
txStringList listDirectory(const txString &pattern);
// Paths relative to the current directory of all entries below it whose
// names match the wildcard, depth first: a directory's entry comes before
// its contents. Symbolic links are listed but never followed.
txStringList findFilesRecursive(const txString &pattern);
