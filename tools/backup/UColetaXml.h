#pragma once
// The XML files of the fiscal documents that go with a backup.
#include <QString>
#include <functional>

namespace backup {

// Copies every "*.xml" file lying in a folder below `raiz` (at any depth; not
// the files of `raiz` itself) into `destino` under its bare name, a later file
// of the same name replacing an earlier one; a file that cannot be copied is
// skipped. `progresso` gets each file name. False (nothing done) when `raiz`
// does not exist. Gives the number of files copied in `copiados`.
bool ColetaXml(const QString& raiz, const QString& destino,
               const std::function<void(const QString&)>& progresso = {}, int* copiados = nullptr);

} // namespace backup
