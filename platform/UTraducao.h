#pragma once
// Qt's own texts (standard buttons of question boxes, file and print dialogs)
// in Brazilian Portuguese, from the system's Qt translations.

namespace velk {

// Installs the translation into the running application; a missing
// translation is logged and the texts stay in English. Call after the
// application object exists.
bool CarregaTraducaoQt();

} // namespace velk
