/*
 * Implements the cursor, record buffer, edit mode and deletion flags shared by the table classes.
 * Bytes are reached only through the virtual storage hooks (LoadRecord, StoreRecord,
 * StoreNewRecord, StoreDeletionFlag, StoredRecordCount) and the order hooks, while this code keeps
 * recno_, bof_, eof_ and the edit flags in step with them. Field setters enter edit mode on their
 * own. Every move first calls FinishEdit, which posts a changed buffer or drops an unchanged edit,
 * so edits are written before the cursor leaves. Three record-length buffers are used: buffer_ for
 * the current record, scratch_ for skipping and mapping, and peek_ for reads of other records.
 */
#include "library/tz_table.h"

#include <cstring>

#include "library/code_page.h"
#include "library/dbf_source.h"
#include "library/table_error.h"
#include "library/table_file.h"
#include "library/tz_dbf.h"

namespace melodrift {

namespace {

// Drops only leading spaces, but every trailing byte up to and including a space, so NULs and
// control bytes go too; "  12\0" becomes "12".
std::string_view TrimBoth(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

void TTzTable::RequireOpen(const char* operation) const {
  if (!active_) {
    RaiseTableError(table_error::kInvalidOperation,
                    "Database is not open [" + name_ + "." + operation + "]");
  }
}

// Byte 0 of every record is the deletion flag, so field offsets start at 1. For fields of length
// 10 and 5 the offsets are 1 and 11, and the record length is 16.
bool TTzTable::FieldsFromDefinition(const std::string& table_name) {
  std::vector<DbfField> fields;
  int offset = 1;
  for (const std::string& line : dbf_fields_) {
    auto field = ParseFieldLine(line);
    // An unparsable line returns at once and leaves the current fields untouched.
    if (!field) return false;
    std::string message = CorrectFieldDef(*field, table_name);
    if (!message.empty()) ShowTableMessage(message);
    field->offset = offset;
    offset += field->length;
    fields.push_back(*field);
  }
  // Accepts 1 to 255 fields and a record length (flag byte included) of at most 65535.
  if (fields.empty() || fields.size() > 255 || offset > 65535) return false;
  SetFields(std::move(fields), offset);
  return true;
}

void TTzTable::SetFields(std::vector<DbfField> fields, int record_length) {
  fields_ = std::move(fields);
  record_length_ = record_length;
  // All three buffers are resized, so any pointer PeekRecord returned into peek_ is invalid
  // afterwards.
  buffer_.assign(static_cast<size_t>(record_length_), ' ');
  scratch_.assign(static_cast<size_t>(record_length_), ' ');
  peek_.assign(static_cast<size_t>(record_length_), ' ');
}

int TTzTable::FieldNo(std::string_view name) const {
  // The first field whose stored name equals the normalized name wins, and its 1-based number is
  // returned.
  std::string wanted = NormalizeFieldName(name);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == wanted) return static_cast<int>(i + 1);
  }
  return 0;
}

const DbfField& TTzTable::FieldByName(std::string_view name, const char* operation) const {
  RequireOpen(operation);
  int number = FieldNo(name);
  if (number == 0) {
    RaiseTableError(table_error::kInvalidOperation,
                    "Field " + std::string(name) + " not found [" + name_ + "." + operation + "]");
  }
  // number is nonzero here because the missing-field case was raised as a fatal error above.
  return fields_[static_cast<size_t>(number - 1)];
}

int64_t TTzTable::RecNo() const {
  RequireOpen("RecNo");
  return recno_;
}

int64_t TTzTable::RecCount() const {
  RequireOpen("RecCount");
  return StoredRecordCount();
}

int64_t TTzTable::OrderFirst() {
  return StoredRecordCount() > 0 ? 1 : 0;
}
int64_t TTzTable::OrderLast() {
  return StoredRecordCount();
}
int64_t TTzTable::OrderNext(int64_t recno) {
  return recno < StoredRecordCount() ? recno + 1 : 0;
}
int64_t TTzTable::OrderPrior(int64_t recno) {
  // Record 1 has no predecessor, so 0 ends a backward walk.
  return recno > 1 ? recno - 1 : 0;
}

// Candidates are loaded into scratch_, so the current record in buffer_ is kept even when nothing
// visible is found. Example forward from 3 with records 3 and 4 flagged: 3 and 4 are skipped and 5
// is returned.
int64_t TTzTable::SkipHidden(int64_t recno, bool forward) {
  if (!hide_deleted_) return recno;
  while (recno != 0) {
    LoadRecord(recno, scratch_.data());
    if (!Hidden(scratch_.data())) return recno;
    recno = forward ? OrderNext(recno) : OrderPrior(recno);
  }
  return 0;
}

void TTzTable::FireScroll() {
  if (AfterScroll) AfterScroll(*this);
}

void TTzTable::ResetCursor() {
  recno_ = 0;
  bof_ = eof_ = true;
  edit_mode_ = inserting_ = modified_ = false;
  if (!buffer_.empty()) BlankRecord(buffer_.data());
}

void TTzTable::MoveTo(int64_t recno) {
  // The record is loaded before recno_ changes, so buffer_ and recno_ name the same record
  // afterwards.
  LoadRecord(recno, buffer_.data());
  recno_ = recno;
  bof_ = eof_ = false;
}

void TTzTable::DiscardEdit() {
  edit_mode_ = inserting_ = modified_ = false;
  // Reloading from storage throws away the unposted changes. An insertion has no stored record, so
  // it is blanked instead.
  if (recno_ != 0) {
    LoadRecord(recno_, buffer_.data());
  } else if (!buffer_.empty()) {
    BlankRecord(buffer_.data());
  }
}

void TTzTable::FinishEdit() {
  if (!edit_mode_) return;
  // An edit with no field set just leaves edit mode, and nothing is written.
  if (modified_) {
    Post();
  } else {
    DiscardEdit();
  }
}

void TTzTable::First() {
  RequireOpen("First");
  FinishEdit();
  int64_t r = SkipHidden(OrderFirst(), true);
  if (r != 0) {
    MoveTo(r);
    // MoveTo clears bof_, so it is set again here: the first visible record counts as the
    // beginning.
    bof_ = true;
  } else {
    ResetCursor();
  }
  FireScroll();
}

void TTzTable::Last() {
  RequireOpen("Last");
  FinishEdit();
  int64_t r = SkipHidden(OrderLast(), false);
  if (r != 0) {
    // After Last, eof_ stays false. Only a Next that fails to move sets it.
    MoveTo(r);
  } else {
    ResetCursor();
  }
  FireScroll();
}

void TTzTable::Next() {
  RequireOpen("Next");
  FinishEdit();
  // With no current record, only the flag changes and AfterScroll does not fire.
  if (recno_ == 0) {
    eof_ = true;
    return;
  }
  int64_t r = SkipHidden(OrderNext(recno_), true);
  if (r != 0) {
    MoveTo(r);
  } else {
    // The cursor stays on the last visible record. AfterScroll still fires below.
    eof_ = true;
  }
  FireScroll();
}

void TTzTable::Prior() {
  RequireOpen("Prior");
  FinishEdit();
  if (recno_ == 0) {
    bof_ = true;
    return;
  }
  int64_t r = SkipHidden(OrderPrior(recno_), false);
  if (r != 0) {
    MoveTo(r);
  } else {
    bof_ = true;
  }
  FireScroll();
}

void TTzTable::Go(int64_t recno) {
  RequireOpen("Go");
  FinishEdit();
  // Hidden records are not skipped. An out-of-range number moves nothing, but a pending edit has
  // already been finished.
  if (recno < 1 || recno > StoredRecordCount()) return;
  MoveTo(recno);
  FireScroll();
}

// Clears the deletion flag, writes zero into numeric fields, false into logical fields and spaces
// into all others.
void TTzTable::BlankRecord(uint8_t* record) const {
  record[0] = ' ';
  for (const DbfField& f : fields_) {
    char* p = reinterpret_cast<char*>(record) + f.offset;
    switch (f.type) {
      case 'N':
      case 'F':
        EncodeInteger(0, 0, p, f.length);
        break;
      case 'L':
        EncodeBool(false, p);
        break;
      default:
        std::memset(p, ' ', static_cast<size_t>(f.length));
        break;
    }
  }
}

void TTzTable::EnterEdit() {
  if (edit_mode_) return;
  if (recno_ == 0) {
    // No current record: the edit is an insertion, which Post appends.
    edit_mode_ = inserting_ = true;
    modified_ = false;
    return;
  }
  // BeforeEdit and AfterEdit fire only when an existing record is edited, never for an insertion.
  if (BeforeEdit) BeforeEdit(*this);
  edit_mode_ = true;
  inserting_ = modified_ = false;
  if (AfterEdit) AfterEdit(*this);
}

void TTzTable::ClearRecord() {
  RequireOpen("ClearRecord");
  EnterEdit();
  BlankRecord(buffer_.data());
}

std::string TTzTable::FieldText(std::string_view name) const {
  return FieldTextIn(buffer_.data(), FieldNumber(name, "FieldText"));
}

int32_t TTzTable::FieldInt(std::string_view name) const {
  return FieldIntIn(buffer_.data(), FieldNumber(name, "FieldInt"));
}

bool TTzTable::FieldBool(std::string_view name) const {
  return FieldBoolIn(buffer_.data(), FieldNumber(name, "FieldBool"));
}

int TTzTable::FieldNumber(std::string_view name, const char* operation) const {
  const DbfField& field = FieldByName(name, operation);
  // The pointer difference gives the 0-based index of the field within fields_.
  return static_cast<int>(&field - fields_.data()) + 1;
}

const uint8_t* TTzTable::PeekRecord(int64_t recno, const char* operation) {
  RequireOpen(operation);
  if (recno < 1 || recno > StoredRecordCount()) {
    RaiseTableError(
        table_error::kInvalidOperation,
        "Record " + std::to_string(recno) + " out of range [" + name_ + "." + operation + "]");
  }
  // A record held in memory is returned as it is. Otherwise it is copied into peek_, which the
  // next peek overwrites.
  if (const uint8_t* in_memory = RecordInMemory(recno)) return in_memory;
  LoadRecord(recno, peek_.data());
  return peek_.data();
}

void TTzTable::PrefetchRecord(int64_t recno) const {
  // A closed table or an invalid number is ignored quietly, unlike PeekRecord.
  if (!active_ || recno < 1 || recno > StoredRecordCount()) return;
  const uint8_t* record = RecordInMemory(recno);
  if (record == nullptr) return;
  constexpr int kCacheLine = 64;
  // One prefetch for each 64-byte step; a 100-byte record is touched at offsets 0 and 64.
  for (int offset = 0; offset < record_length_; offset += kCacheLine) {
    __builtin_prefetch(record + offset);
  }
}

std::string TTzTable::FieldTextIn(const uint8_t* record, int number) const {
  // Logical fields read as "T" or "F" through DecodeBool, not as the raw stored byte.
  if (Field(number).type == 'L') return FieldBoolIn(record, number) ? "T" : "F";
  return std::string(FieldBytesIn(record, number));
}

std::string_view TTzTable::FieldBytesIn(const uint8_t* record, int number) const {
  const DbfField& f = Field(number);
  return {reinterpret_cast<const char*>(record) + f.offset, static_cast<size_t>(f.length)};
}

int32_t TTzTable::FieldIntIn(const uint8_t* record, int number) const {
  const DbfField& f = Field(number);
  const char* p = reinterpret_cast<const char*>(record) + f.offset;
  // Logical fields read as 1 or 0.
  if (f.type == 'L') return DecodeBool(*p) ? 1 : 0;
  return DecodeInteger(std::string_view(p, static_cast<size_t>(f.length)));
}

bool TTzTable::FieldBoolIn(const uint8_t* record, int number) const {
  return DecodeBool(static_cast<char>(record[Field(number).offset]));
}

std::string TTzTable::FieldTextAt(int64_t recno, std::string_view name) {
  // The field is looked up before the peek. Both raise a fatal error when the table is not open.
  const int number = FieldNumber(name, "FieldTextAt");
  return FieldTextIn(PeekRecord(recno, "FieldTextAt"), number);
}

int32_t TTzTable::FieldIntAt(int64_t recno, std::string_view name) {
  const int number = FieldNumber(name, "FieldIntAt");
  return FieldIntIn(PeekRecord(recno, "FieldIntAt"), number);
}

bool TTzTable::FieldBoolAt(int64_t recno, std::string_view name) {
  const int number = FieldNumber(name, "FieldBoolAt");
  return FieldBoolIn(PeekRecord(recno, "FieldBoolAt"), number);
}

void TTzTable::SetFieldText(std::string_view name, std::string_view text) {
  const DbfField& f = FieldByName(name, "SetFieldText");
  EnterEdit();
  char* p = FieldBytes(f);
  // Numeric text is trimmed and right-aligned without being checked as a number. In a field of
  // length 5, " 42 " is stored as "   42", and "123456" as "*****".
  if (f.type == 'N' || f.type == 'F') {
    std::string_view value = TrimBoth(text);
    if (value.size() > static_cast<size_t>(f.length)) {
      std::memset(p, '*', static_cast<size_t>(f.length));
    } else {
      size_t pad = static_cast<size_t>(f.length) - value.size();
      std::memset(p, ' ', pad);
      std::memcpy(p + pad, value.data(), value.size());
    }
  } else {
    EncodeText(text, p, f.length);
  }
  modified_ = true;
}

void TTzTable::SetFieldInt(std::string_view name, int64_t value) {
  const DbfField& f = FieldByName(name, "SetFieldInt");
  EnterEdit();
  char* p = FieldBytes(f);
  // Any field type accepts an integer: logical stores nonzero as true, numeric encodes it with the
  // field's decimals, and other types store its decimal text.
  if (f.type == 'L') {
    EncodeBool(value != 0, p);
  } else if (f.type == 'N' || f.type == 'F') {
    EncodeInteger(value, f.decimals, p, f.length);
  } else {
    EncodeText(std::to_string(value), p, f.length);
  }
  modified_ = true;
}

void TTzTable::SetFieldBool(std::string_view name, bool value) {
  const DbfField& f = FieldByName(name, "SetFieldBool");
  EnterEdit();
  char* p = FieldBytes(f);
  if (f.type == 'L') {
    EncodeBool(value, p);
  } else if (f.type == 'N' || f.type == 'F') {
    EncodeInteger(value ? 1 : 0, f.decimals, p, f.length);
  } else {
    EncodeText(value ? "T" : "F", p, f.length);
  }
  modified_ = true;
}

void TTzTable::WriteBuffer(bool append) {
  if (append) {
    // A new record is stored unflagged, and its returned number becomes the current record.
    buffer_[0] = ' ';
    recno_ = StoreNewRecord(buffer_.data());
  } else {
    StoreRecord(recno_, buffer_.data());
  }
  edit_mode_ = inserting_ = modified_ = false;
  bof_ = eof_ = false;
}

void TTzTable::AppendRec() {
  RequireOpen("AppendRec");
  WriteBuffer(true);
}

void TTzTable::ReplaceRec() {
  RequireOpen("ReplaceRec");
  // With no current record a replace becomes an append. Neither this nor AppendRec fires
  // AfterPost; only Post does.
  WriteBuffer(recno_ == 0);
}

void TTzTable::Post() {
  RequireOpen("Post");
  if (!edit_mode_) return;
  // An insertion is appended. An edit of an existing record overwrites it in place.
  WriteBuffer(inserting_ || recno_ == 0);
  if (AfterPost) AfterPost(*this);
}

bool TTzTable::Deleted() const {
  RequireOpen("Deleted");
  return recno_ != 0 && buffer_[0] == '*';
}

void TTzTable::DeleteRec() {
  RequireOpen("DeleteRec");
  if (recno_ == 0) return;
  StoreDeletionFlag(recno_, '*');
  // The flag is mirrored into buffer_ so Deleted sees it without a reload. The cursor does not
  // move, even with HideDeletedRecs.
  buffer_[0] = '*';
}

void TTzTable::RecallRec() {
  RequireOpen("RecallRec");
  if (recno_ == 0) return;
  StoreDeletionFlag(recno_, ' ');
  buffer_[0] = ' ';
}

void TTzTable::AppendFrom(const std::string& path) {
  RequireOpen("AppendFrom");
  // A pending edit is posted or dropped before the new records are appended.
  FinishEdit();
  if (!FileExists(path)) {
    RaiseTableError(table_error::kFileNotFound, "[AppendFrom(" + path + ")]");
  }
  DbfSource source(path, OpenTableRecordCount(path));
  const bool same_layout = source.SameLayout(fields_, record_length_);
  const bool oem = language_ == melodrift::TableLanguage::tlOem;
  // Each source record is copied here so the code-page conversion never writes into the source's
  // bytes.
  std::vector<uint8_t> ansi(static_cast<size_t>(source.record_length()));
  ReserveRecords(source.record_count());
  source.Scan([&](int64_t, const uint8_t* record) {
    std::memcpy(ansi.data(), record, ansi.size());
    // The conversion skips byte 0, so the deletion flag is copied unchanged and flagged source
    // records stay flagged.
    if (oem) OemToAnsiInPlace(ansi.data() + 1, ansi.size() - 1);
    if (same_layout) {
      StoreNewRecord(ansi.data());
    } else {
      MapRecord(source.fields(), ansi.data(), scratch_.data());
      StoreNewRecord(scratch_.data());
    }
  });
  if (recno_ != 0) {
    // The current record is reloaded. With none, First picks the first visible record and fires
    // AfterScroll.
    MoveTo(recno_);
  } else {
    First();
  }
}

void TTzTable::MapRecord(const std::vector<DbfField>& from_fields, const uint8_t* from,
                         uint8_t* to) const {
  BlankRecord(to);
  // The deletion flag becomes either '*' or a space, whatever byte the source holds.
  to[0] = from[0] == '*' ? '*' : ' ';
  for (const DbfField& t : fields_) {
    const DbfField* s = nullptr;
    for (const DbfField& candidate : from_fields) {
      if (candidate.name == t.name) {
        s = &candidate;
        break;
      }
    }
    // A target field with no same-named source field keeps its blank value.
    if (s == nullptr) continue;
    const char* src = reinterpret_cast<const char*>(from) + s->offset;
    std::string_view value(src, static_cast<size_t>(s->length));
    char* dst = reinterpret_cast<char*>(to) + t.offset;
    // Only an exact match of type and length is copied byte for byte. Any other pair is converted
    // to the target's type.
    if (s->type == t.type && s->length == t.length) {
      std::memcpy(dst, src, static_cast<size_t>(t.length));
    } else if (t.type == 'N' || t.type == 'F') {
      EncodeInteger(DecodeInteger(value), t.decimals, dst, t.length);
    } else if (t.type == 'L') {
      std::string_view v = TrimBoth(value);
      // A logical target takes its value from the first byte after trimming. An all-space value
      // reads as false.
      EncodeBool(!v.empty() && DecodeBool(v.front()), dst);
    } else {
      // Numeric source text is trimmed before it goes into a text field, so its leading padding is
      // dropped.
      EncodeText(s->type == 'N' || s->type == 'F' ? TrimBoth(value) : value, dst, t.length);
    }
  }
}

}  // namespace melodrift
