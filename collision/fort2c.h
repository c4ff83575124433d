// fort2c: the sizes of a tool parameter record as the numeric modules keep it.
#pragma once

constexpr int kToolRecordReals = 140;  // parameters of a tool
constexpr int kToolRecordText = 80;    // characters of a text parameter

// count := 140, length := 80.
void toolRecordSizes(int& count, int& length);
