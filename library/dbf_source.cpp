/*
 * Opens a dBase file read-only and serves its records. The constructor reads the header and fixes
 * the record count, and SameLayout compares a field list with the file's. Scan walks the records
 * in blocks of about one megabyte, passing each 1-based record number and its bytes to the
 * visitor.
 */
#include "library/dbf_source.h"

#include <algorithm>

#include "library/table_error.h"

namespace melodrift {

DbfSource::DbfSource(const std::string& path, int64_t known_count) : path_(path) {
  auto opened = OpenTableFile(path, {.read_only = true});
  if (!opened.file) {
    RaiseTableError(TableErrorCodeFromErrno(opened.error, path, table_error::kAccessDenied),
                    "Failure to open " + path + " [USE/OpenDbf]");
  }
  file_ = std::move(opened.file);
  header_ = ReadDbfHeader(*file_, path);
  int64_t size = file_->Size();
  int64_t whole = WholeRecords(size < 0 ? 0 : size, header_.header_length, header_.record_length);
  // The count never exceeds the whole records in the file: a negative known_count uses the
  // header's stored count, so a header claiming 100 records in a file holding 90 gives 90.
  count_ = std::min<int64_t>(known_count >= 0 ? known_count : header_.stored_record_count, whole);
}

bool DbfSource::SameLayout(const std::vector<DbfField>& fields, int record_length) const {
  if (record_length != header_.record_length || fields.size() != header_.fields.size()) {
    return false;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const DbfField& a = fields[i];
    const DbfField& b = header_.fields[i];
    if (a.name != b.name || a.type != b.type || a.length != b.length || a.offset != b.offset) {
      return false;
    }
  }
  return true;
}

void DbfSource::ReadBlock(int64_t first, int64_t n, std::vector<uint8_t>& block) {
  ReadRecordBlock(*file_, path_, header_.header_length, header_.record_length, first, n, block,
                  "File:  " + path_ + "  [GetDbfRecord]");
}

void DbfSource::Scan(const std::function<void(int64_t, const uint8_t*)>& visit) {
  const size_t length = static_cast<size_t>(header_.record_length);
  // At least one record per block, even when a single record is longer than a megabyte.
  const int64_t per_block = std::max<int64_t>(1, static_cast<int64_t>((1 << 20) / length));
  std::vector<uint8_t> block;
  for (int64_t first = 1; first <= count_; first += per_block) {
    int64_t n = std::min(per_block, count_ - first + 1);
    ReadBlock(first, n, block);
    for (int64_t i = 0; i < n; ++i)
      visit(first + i, block.data() + static_cast<size_t>(i) * length);
  }
}

}  // namespace melodrift
