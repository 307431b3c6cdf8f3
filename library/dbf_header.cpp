/*
 * Reads and writes the fixed part of a dBase file. ReadDbfHeader checks the prolog's version and
 * takes the header length, record length and stored record count. It then decodes field
 * descriptors up to the terminator, gives each field its record offset, and raises a table error
 * for any header whose fields do not exactly fill the record. BuildDbfHeader writes the same
 * layout, SetPrologDate stamps the update date, and ReadRecordBlock and WholeRecords serve record
 * access by 1-based number.
 */
#include "library/dbf_header.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "base/byte_order.h"
#include "library/table_error.h"

namespace melodrift {

namespace {

bool AcceptedVersion(uint8_t version) {
  // dBase III and the related layouts with the same prolog and 32-byte descriptors.
  switch (version) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x83:
    case 0x8B:
    case 0x8C:
    case 0xF5:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void NotDbase(const std::string& path, const char* detail) {
  RaiseTableError(table_error::kNotDbase, path + " is not a dBASE database." + detail);
}

[[noreturn]] void UnreadableDescriptors(const std::string& path) {
  RaiseTableError(table_error::kDiskRead, "Error reading " + path + " [Use/OpenDbf]");
}

}  // namespace

DbfHeader ReadDbfHeader(TableFile& file, const std::string& path) {
  DbfHeader h;
  if (file.ReadAt(0, h.prolog, dbf::kPrologSize) < dbf::kPrologSize) {
    NotDbase(path, " (Prolog is less than 32 bytes) [USE/OpenDBF]");
  }
  if (!AcceptedVersion(h.prolog[dbf::kVersionOffset])) {
    NotDbase(path, "(Invalid version byte)+ [USE/OpenDBF]");
  }
  h.header_length = GetU16(h.prolog + dbf::kHeaderLengthOffset);
  h.record_length = GetU16(h.prolog + dbf::kRecordLengthOffset);
  h.stored_record_count = GetU32(h.prolog + dbf::kRecordCountOffset);
  // A header of 32 + 3 × 32 + 1 = 129 bytes gives (129 − 32) / 32 = 3 slots, the terminator byte
  // rounding away; a header no longer than the prolog gives 0 and is refused.
  int slots = h.header_length > dbf::kPrologSize
                  ? (h.header_length - dbf::kPrologSize) / dbf::kDescriptorSize
                  : 0;
  if (slots < 1 || slots > 255) {
    NotDbase(path, " (Number of fields is out of range) [Use/OpenDbf]");
  }

  std::vector<uint8_t> descriptors(static_cast<size_t>(h.header_length - dbf::kPrologSize));
  if (file.ReadAt(dbf::kPrologSize, descriptors.data(), descriptors.size()) <
      static_cast<int64_t>(descriptors.size())) {
    UnreadableDescriptors(path);
  }
  // Fields lie back to back from here, so after the loop offset equals the record length exactly
  // when the fields fill the record.
  int offset = 1;
  for (int i = 0; i < slots; ++i) {
    const uint8_t* d = descriptors.data() + i * dbf::kDescriptorSize;
    if (d[0] == dbf::kHeaderTerminator) break;
    DbfField f;
    size_t name_length = 0;
    while (name_length < 11 && d[name_length] != 0) ++name_length;
    const std::string name(reinterpret_cast<const char*>(d), name_length);
    // Some writers fill all 11 bytes of the name slot, leaving no terminator: the name keeps
    // them, as other readers read it.
    f.name = NormalizeFieldName(name);
    f.type = static_cast<char>(d[11]);
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 32);
    f.length = d[16];
    f.decimals = d[17];
    // A character field longer than 255 keeps the high byte of its length in the decimals
    // byte, as FoxPro and Clipper write it (and as other readers read it).
    if (f.type == 'C') {
      // A length byte of 44 with a decimals byte of 1 gives 44 + 256 = 300.
      f.length |= f.decimals << 8;
      f.decimals = 0;
    }
    f.offset = offset;
    offset += f.length;
    // A nameless or zero-length field is reported as a read error, not as a layout mismatch.
    if (f.name.empty() || f.length == 0) UnreadableDescriptors(path);
    if (offset > h.record_length) {
      NotDbase(path, " (Field lengths do not add up to the record length) [Use/OpenDbf]");
    }
    h.fields.push_back(std::move(f));
  }
  if (h.fields.empty()) NotDbase(path, " (Number of fields is out of range) [Use/OpenDbf]");
  // Fields that do not fill the record would be read shifted (a damaged length byte moves
  // every field after it): such a header is refused.
  if (offset != h.record_length) {
    NotDbase(path, " (Field lengths do not add up to the record length) [Use/OpenDbf]");
  }
  return h;
}

std::vector<uint8_t> BuildDbfHeader(const std::vector<DbfField>& fields, int record_length,
                                    bool production_index) {
  // One terminator byte follows the descriptors: three fields give 32 + 96 + 1 = 129.
  const int header_length =
      dbf::kPrologSize + dbf::kDescriptorSize * static_cast<int>(fields.size()) + 1;
  std::vector<uint8_t> header(static_cast<size_t>(header_length), 0);
  header[dbf::kVersionOffset] = dbf::kVersion;
  PutU16(header.data() + dbf::kHeaderLengthOffset, static_cast<uint16_t>(header_length));
  PutU16(header.data() + dbf::kRecordLengthOffset, static_cast<uint16_t>(record_length));
  header[dbf::kProductionIndexOffset] = production_index ? 1 : 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    uint8_t* d = header.data() + dbf::kPrologSize + i * dbf::kDescriptorSize;
    const DbfField& f = fields[i];
    // An 11-character name fills the slot with no terminator; shorter names keep the zeros the
    // vector was created with.
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), kFieldNameSlot));
    d[11] = static_cast<uint8_t>(f.type);
    // The high byte of a character field's length goes into the decimals byte.
    d[16] = static_cast<uint8_t>(f.length & 0xFF);
    // Mirrors the reading side: N and F store decimals, C stores its length's high byte, and other
    // types write zero; a C field of 300 writes 44 and 1.
    d[17] = static_cast<uint8_t>(f.type == 'N' || f.type == 'F' ? f.decimals
                                 : f.type == 'C'                ? f.length >> 8
                                                                : 0);
  }
  header[static_cast<size_t>(header_length - 1)] = dbf::kHeaderTerminator;
  return header;
}

void SetPrologDate(uint8_t* prolog) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year already counts years since 1900, which is what the year byte holds; tm_mon starts at
  // 0, hence the +1.
  prolog[dbf::kDateOffset] = static_cast<uint8_t>(local.tm_year);
  prolog[dbf::kDateOffset + 1] = static_cast<uint8_t>(local.tm_mon + 1);
  prolog[dbf::kDateOffset + 2] = static_cast<uint8_t>(local.tm_mday);
}

void ReadRecordBlock(TableFile& file, const std::string& path, int header_length, int record_length,
                     int64_t first, int64_t n, std::vector<uint8_t>& block,
                     const std::string& failure_message) {
  block.resize(static_cast<size_t>(n) * static_cast<size_t>(record_length));
  // Record numbers start at 1, so record 1 begins right after the header.
  const int64_t offset = header_length + (first - 1) * static_cast<int64_t>(record_length);
  int64_t got = file.ReadAt(offset, block.data(), block.size());
  // A negative ReadAt result is taken as a negated errno, and a short non-negative one as a
  // truncated file.
  if (got == static_cast<int64_t>(block.size())) return;
  RaiseTableError(
      got < 0 ? TableErrorCodeFromErrno(static_cast<int>(-got), path, table_error::kDiskRead)
              : table_error::kUnexpectedEof,
      failure_message);
}

int64_t WholeRecords(int64_t file_size, int header_length, int record_length) {
  // A partial trailing record is not counted: a header of 129, records of 50 and a file of 250
  // give (250 − 129) / 50 = 2.
  if (record_length <= 0 || file_size <= header_length) return 0;
  return (file_size - header_length) / record_length;
}

}  // namespace melodrift
