#pragma once
// Registers the cash session windows, the two small reports, the receipt
// printer window and the release notes in pos/core's window registry, under
// their class names, so that the main menu and the sale screen open them.
void RegistraJanelasCaixa();
