#pragma once
// The back-office export on a manager test's world.
#include "MundoGerenciador.h"

namespace teste {

// Links the back office (LigaRetaguarda) with the export's connections and
// tables, as the sale screen has them once its start job ran.
void LigaExportacaoVELK(MundoGerenciador& m);

} // namespace teste
