// The file formats EPROM programmers load: the raw binary image, Intel HEX and
// Motorola S-records. Writing gives every one of the 4096 bytes (zeros
// included), so a programmer that fills gaps with 0xFF still burns exactly
// the binary image; reading takes any record length and order.
#pragma once

#include <string>

#include "quorvex/model/eprom.h"

namespace qv {

enum class EpromFormat { bin, ihex, srec };

// The file name extension added after ".PR1"/".PR2": "", ".hex", ".s19".
const char* eprom_format_extension(EpromFormat format);

// Intel HEX: data records of 16 bytes from address 0, then the end-of-file
// record. Lines end in CR LF.
std::string eprom_to_ihex(const EpromImage& image);
// S-records: an S0 header holding `header`, S1 data records of 16 bytes from
// address 0, then S9. Lines end in CR LF.
std::string eprom_to_srec(const EpromImage& image, const std::string& header);

// The format of a file's content: Intel HEX when it is printable text whose
// first character (after blanks) is ':', S-records when it is 'S', otherwise
// the raw binary image. A UTF-8 byte-order mark at the start and a DOS
// end-of-file byte (Ctrl-Z) at the end do not make a text binary, nor does a
// NUL byte inside it (which the reader reports with its line).
EpromFormat eprom_detect_format(const std::string& content);

// Reads an Intel HEX or S-record file into image. Every address 0..4095 must
// be given exactly once or repeatedly with the same value, records in any
// order and of any length (Intel HEX needs its end-of-file record; the
// S-record end record is optional). A byte-order mark before the text is
// skipped, a Ctrl-Z ends it (only more of them and line ends may follow). On failure `error` says what is wrong, starting
// with "line N: " when one line is to blame, and false is returned.
bool eprom_from_text(const std::string& content, EpromFormat format, EpromImage& image,
                     std::string& error);

} // namespace qv
