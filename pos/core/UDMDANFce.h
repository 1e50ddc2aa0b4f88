#pragma once
// The values the main data module's form gives its DANFE NFC-e report when it
// is created (the NFC-e configuration then sets the rest).
#include "UFisNFeDANFCEFR.h"

void ValoresFormularioDANFce(velk::TFisNFeDANFCEFR& DANFce);
