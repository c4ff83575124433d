// The kinds of the work zone's files: a numeric code, a name and a file-name
// pattern in which "*" stands for a base name and $NAME for a variable.
//
//   CODE NAME                 DEFAULT PATTERN
//    101 VIEW                 $KMRZONE/$KMRDATA/*.trn
//    102 POINTS               $KMRZONE/$KMRDATA/*.pnt
//    103 CURVES               $KMRZONE/$KMRDATA/*.crv
//    104 LIMITS               $KMRZONE/$KMRDATA/*.ccv
//    105 AXIS_SYSTEM          $KMRDATA/*.ref
//    106 LEVELS               $KMRZONE/$KMRDATA/*.lev
//   1010 TOOLPATH             $KMRZONE/*.res
//   1011 EDITED_TOOLPATH      $KMRZONE/*.edt
//   1012 TOOL_PARAMETERS      $KMRZONE/*.par
//   1013 TOOL_LIMITS_NAME     $KMRZONE/*.nom
//   1014 TOOL_Z_MAX           $KMRZONE/*.zma
//   1015 TOOL_LIMITS          $KMRZONE/*.lim
//   1016 TOOL_VIEW            $KMRZONE/*.mul
//   1017 TOOL_DRILL_POINTS    $KMRZONE/*.per
//   1018 TOOL_LEVELS          $KMRZONE/*.niv
//   1019 TOOL_MACHINED_CURVE  $KMRZONE/*.cur
//   1020 PART                 $KMRZONE/basepart.bas
//   1021 SURFACES             $KMRZONE/baseface.bas
//   1022 KELMOR_AXIS_SYSTEM   $KMRZONE/transfo.dat
//   1023 RESTMAT_CONTOUR      $KMRZONE/restlim.res
//   1024 RESTMAT_GRID         $KMRZONE/restmat.res
//   1025 STOCK                $KMRZONE/stock.res
//   1026 HOLDER               $KMRZONE/*.hld
//   other (empty name)        *
//
// A non-empty entry named after the kind in the section "Kelmor files
// names" of the configuration store replaces the default pattern.
#pragma once

constexpr int kFileKindView = 101;
constexpr int kFileKindAxisSystem = 105;
constexpr int kFileKindToolpath = 1010;
constexpr int kFileKindMachineFrame = 1022; // KELMOR_AXIS_SYSTEM

// The pattern of a kind (the code taken as a 16-bit number).
const char* file_kind_pattern(int code);
// The kind's name ("" for an unknown code).
const char* file_kind_label(int code);
// The pattern's part after its last ".", or the whole pattern.
const char* file_kind_extension(int code);
// The file name of a kind for a base name, expanded in `result` of `size`
// bytes: the expansion's status, or -42 when the pattern alone does not fit
// in size - 1 characters or base and pattern together are longer than
// `size` (then `result` holds the base name).
int file_kind_name(char* result, int code, const char* base, int size);
