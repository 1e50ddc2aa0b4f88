#pragma once
// Back-office data module: its connections to the back-office database and
// the import and check operations. It lives for the whole process and is
// created between the main window and the main data module.
class TDMVELK {};

// The back-office data module; null until the program main creates it.
inline TDMVELK* DMVELK = nullptr;
