// Status codes used by the stores (the library's shared table).
#pragma once

constexpr int kStNoHandle = -11;      // no handle, no slot
constexpr int kStNotOpen = -12;       // not open
constexpr int kStBadMode = -13;       // bad mode or name
constexpr int kStAlreadyOpen = -14;   // handle already open
constexpr int kStCannotOpen = -21;    // cannot open or delete
constexpr int kStCannotCreate = -22;  // cannot create
constexpr int kStNotFound = -23;      // not found, end of data
constexpr int kStNoSlot = -24;        // write failed or no free slot
constexpr int kStReadError = -25;     // read error
constexpr int kStWriteError = -26;    // write error
constexpr int kStWrongTag = -27;      // wrong file tag
constexpr int kStSyntax = -31;        // syntax error, descriptor mismatch
constexpr int kStTooLong = -32;       // value too long
constexpr int kStWrongType = -33;     // field of another type
constexpr int kStPastEnd = -34;       // read past a record's end
constexpr int kStNoMemory = -41;      // no memory
constexpr int kStTextTooLong = -42;   // text longer than the buffer
constexpr int kStUndefined = -43;     // undefined variable
constexpr int kStUnresolved = -44;    // path list left unresolved
