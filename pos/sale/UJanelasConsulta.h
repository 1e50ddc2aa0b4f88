#pragma once
// Registers the sale screen's customer and product windows (client search,
// walk-in customer, product searches, price check, incomplete-product notice
// and the quantity/price prompt) under their class names; the program runs it
// at start.
void RegistraJanelasConsulta();
