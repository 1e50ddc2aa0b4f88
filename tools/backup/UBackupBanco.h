#pragma once
// The database part of a backup: a Firebird database is never copied as a
// file while the server may be writing it (the copy would be torn); the
// server's own backup (gbak) writes a consistent copy instead.
#include <QString>

namespace backup {

// The backup file of a database address: its file name with ".fbk" in place
// of the extension ("127.0.0.1:D:\Dados\VELK.FDB" gives "VELK.fbk").
QString NomeCopiaBanco(const QString& endereco);

// The back office's auxiliary database beside it: "VELK.FDB" replaced by
// "AUXILIAR.FDB" (any letter case) in the path, same server.
QString EnderecoAuxiliar(const QString& endereco);

// Whether the database file of the address exists, when the server is this
// computer; true for another server (only it can tell).
bool BancoExiste(const QString& endereco);

// Backs the database at `endereco` ("host:path", no host: this computer) up
// into the file `arquivo` through the server. The password goes to gbak in
// its environment, never on its command line. False with gbak's own text in
// `erro` on failure (the file is then removed).
bool BackupBanco(const QString& endereco, const QString& arquivo, QString* erro);

} // namespace backup
