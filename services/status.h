// Status codes of the library: 0 for success, a negative code from this one
// table otherwise. The zone and tool information stores give back a positive
// record number on success instead of kStatusOk.
//
// The same code stands for related failures in different modules; the
// comment lists every meaning it carries.
#pragma once

enum KmrStatus : int {
    kStatusOk = 0,              // success

    kNoHandle = -11,            // no handle (none given, none free, or unknown)
    kNotOpen = -12,             // not open, or close failed; no list/handle
    kBadMode = -13,             // bad mode or name; invalid client; a tool
                                // number outside the tool store's range
    kAlreadyOpen = -14,         // handle already open

    kCannotOpen = -21,          // cannot open, find or delete (a resolved
                                // name that does not exist still comes back)
    kCannotCreate = -22,        // cannot create
    kNotFound = -23,            // not found, or end of data
    kWriteFailed = -24,         // a write failed, or no free slot
    kReadError = -25,           // read error, or end of file inside a last line
    kWriteError = -26,          // write error, or nothing written
    kWrongTag = -27,            // wrong file tag

    kSyntaxError = -31,         // syntax error, or descriptor mismatch
    kTooLong = -32,             // value or result too long for its field
    kWrongType = -33,           // field of another type
    kPastRecordEnd = -34,       // read past a record's end

    kNoMemory = -41,            // no memory
    kBufferTooSmall = -42,      // text longer than the buffer
    kUndefinedName = -43,       // undefined variable or path list (the
                                // expansion is otherwise complete)
    kPathListUnresolved = -44,  // path list left unresolved
};
