// A file of fixed-size records back to back, record n at byte n x size:
// PLAYER.DAT and the league record files. Reads and writes whole records
// and reports what failed; a write that fails part way is cut back, so the
// file never holds a piece of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/byte_file.h"

namespace core {

class RecordStore {
 public:
  RecordStore(ByteFile& file, size_t record_size) : file_(file), size_(record_size) {}

  // Whole records in the file (a trailing piece is no record); -1 when the
  // length cannot be told.
  long long count();
  // Record `slot` into `record` (record_size bytes); false when the file
  // holds no such record or reading fails.
  bool read(long long slot, uint8_t* record);
  // Writes record `slot`; past the end of the file the gap fills with zero
  // bytes. False when it could not be written whole: the file then keeps its
  // old length and, where it can be put back, a record written over keeps
  // its old bytes.
  bool write(long long slot, const uint8_t* record);
  // Why the last read or write failed, in the system's words ("" when unknown).
  std::string error() const { return error_.empty() ? file_.error() : error_; }

 private:
  ByteFile& file_;
  size_t size_;
  std::string error_;  // of the failed write, kept over the cutting back
};

}  // namespace core
