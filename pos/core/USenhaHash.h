#pragma once
// Passwords are kept only as salted one-way hashes:
//   "$velk$" + hex(16-byte random salt) + "$" + hex(SHA-256(salt || UTF-8 password))
// The same form serves USUARIO.SENHA_USU, the user import and the master
// password of the installation.
#include <QString>

// A new hash of `senha` with a fresh random salt.
QString GeraHashSenha(const QString& senha);
// True when `senha` is the password of `hash`; false for anything that is not
// a hash of the form above (a password kept in clear text never matches).
bool ConfereSenha(const QString& senha, const QString& hash);
// True when `hash` has the form above (what may be stored as a password).
bool EhHashSenha(const QString& hash);
