#pragma once

#include <optional>

#include <QString>

namespace cutloom {

// Which ".clw2" project each older ".clw" project was converted into, kept in a small file of the editor's
// state (the older file is never changed, and the converted one is rewritten by every save, so neither can
// carry it). Opening an older project again then opens the project made from it, with the edits saved since,
// instead of converting it once more beside it. A record holds the older file's path, the SHA-256 of its
// content and the converted file's path; paths keep every byte of their names. GUI thread; two editors
// writing at once lose at most the other's newest record (the file is replaced whole).
class LegacyConversions {
  public:
    // file: the record; empty keeps none (every opening converts).
    explicit LegacyConversions(QString file);

    // The project converted earlier from the older file: the recorded ".clw2" while it is a regular file
    // and the older file's content is what it was then; none otherwise (never converted, changed since, or
    // the converted file is gone).
    std::optional<QString> convertedFrom(const QString& legacy) const;
    // Records the conversion, replacing an earlier record of the same older file; the oldest records go
    // beyond kMaxRecords. A file at the record's path that is no record (a link to a file of the user's, say)
    // is never written over. Empty when written, else the reason (the conversion stands either way).
    QString remember(const QString& legacy, const QString& converted) const;

    static constexpr int kMaxRecords = 500;

  private:
    QString file_;
};

}  // namespace cutloom
