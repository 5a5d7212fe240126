/*
 * Maps record slots to byte offsets on the given ByteFile, slot n at n times the record size.
 * count divides the file length, so 250 bytes of 100-byte records give 2. write keeps a copy of
 * the bytes it will cover before it writes.
 */
#include "core/record_store.h"

#include <algorithm>
#include <vector>

namespace core {

long long RecordStore::count() {
  long long length = file_.size();
  return length < 0 ? -1 : length / static_cast<long long>(size_);
}

bool RecordStore::read(long long slot, uint8_t* record) {
  return slot >= 0 && file_.read_at(slot * static_cast<long long>(size_), record, size_);
}

bool RecordStore::write(long long slot, const uint8_t* record) {
  error_.clear();
  if (slot < 0) return false;
  long long old_length = file_.size();
  if (old_length < 0) return false;
  long long offset = slot * static_cast<long long>(size_);
  // What lies there now, to put back should the write fail part way.
  std::vector<uint8_t> old;
  if (offset < old_length) {
    old.resize(static_cast<size_t>(std::min<long long>(old_length - offset, static_cast<long long>(size_))));
    if (!file_.read_at(offset, old.data(), old.size())) old.clear();
  }
  if (file_.write_at(offset, record, size_) == size_) return true;
  error_ = file_.error();
  if (!old.empty()) file_.write_at(offset, old.data(), old.size());
  // Truncating to the old length also removes any gap or tail that the failed write added past the
  // end.
  file_.truncate(old_length);
  return false;
}

}  // namespace core
