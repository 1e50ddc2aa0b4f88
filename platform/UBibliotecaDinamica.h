#pragma once
// A shared library loaded by file name at run time, released when the handle
// ends. Routine outcomes (file missing, symbol missing) are returned, not thrown.
#include <QString>

namespace velk {

class TBibliotecaDinamica {
public:
    TBibliotecaDinamica() = default;
    ~TBibliotecaDinamica() { Descarrega(); }
    TBibliotecaDinamica(const TBibliotecaDinamica&) = delete;
    TBibliotecaDinamica& operator=(const TBibliotecaDinamica&) = delete;

    // Loads `arquivo` (an absolute path); false with the loader's reason.
    [[nodiscard]] bool Carrega(const QString& arquivo, QString* erro = nullptr);
    void Descarrega();
    bool Carregada() const { return FHandle != nullptr; }
    // The address of `nome`, or null when the library does not export it.
    void* Simbolo(const char* nome) const;

private:
    void* FHandle = nullptr;
};

} // namespace velk
