/*
 * Holds at most one dlopen handle per object; loading releases the previous library first, so even
 * a failed load makes symbols obtained earlier through this object unusable.
 */
#include "UBibliotecaDinamica.h"

#include <QFile>
#include <dlfcn.h>

namespace velk {

bool TBibliotecaDinamica::Carrega(const QString& arquivo, QString* erro) {
    Descarrega();
    FHandle = dlopen(QFile::encodeName(arquivo).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle && erro) {
        // Read once into e, because dlerror clears its message when called.
        const char* e = dlerror();
        *erro = e ? QString::fromLocal8Bit(e) : QString();
    }
    return FHandle != nullptr;
}

void TBibliotecaDinamica::Descarrega() {
    if (FHandle)
        dlclose(FHandle);
    FHandle = nullptr;
}

void* TBibliotecaDinamica::Simbolo(const char* nome) const {
    return FHandle ? dlsym(FHandle, nome) : nullptr;
}

} // namespace velk
