// Sealing a staging archive and sending its copies (not part of the league
// API): the archiver's command lines with their exit codes, FROMBBS.DAT and
// the signatures, the check that an archive is worth sending, and one copy
// per destination attached by netmail or in a flow file.
#pragma once

#include <cstdint>
#include <string>

#include "core/halt.h"
#include "core/league_file.h"
#include "league/league.h"
#include "league/outbound_job.h"

namespace league::detail {

// Runs "PKZIP.EXE -ex [option] <archive> <files> >NUL"; the value is its
// exit code. Halts (reported) when it cannot be run.
core::Result<int> run_pkzip(const std::string& option, const std::string& archive, const std::string& files);

// FROMBBS.DAT in the data directory: this BBS's address, the sender of what
// it packs or passes on. False (reported, noted) when it cannot be written.
bool write_frombbs(Context& ctx);

// True when `archive` is a ZIP archive that can be read and holds an entry;
// with `sealed`, FROMBBS.DAT and at least one entry of package data.
bool archive_usable(const std::string& archive, bool sealed);

// Makes a staging archive ready to go: this BBS as its sender (FROMBBS.DAT)
// and signer, checked whole, on the disk. `checked_as`: the received archive
// it was copied from, whose checked entries are signed (a package passed
// on). False (reported, noted as a failure) when it cannot be; halts
// kSigning when this BBS has a key but cannot sign.
core::Result<bool> seal_archive(Context& ctx, const std::string& archive, bool new_package,
                                const std::string& checked_as);

// The copy of the job's staging archive for one destination, made under a
// name of its own (kept in the journal first) and attached; the value is
// the netmail result.
core::Result<int> send_copy(Context& ctx, OutboundJob& job, const core::LinkEntry& link);

// True when the copy made for member `bbs` is attached already.
bool copy_attached(const Context& ctx, int16_t bbs, const std::string& copy);

}  // namespace league::detail
