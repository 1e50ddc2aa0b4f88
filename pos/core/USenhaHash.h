#pragma once
// Passwords are kept only as salted one-way hashes. The form written is
//   "$velk-pbkdf2$" + iterations + "$" + hex(16-byte random salt) + "$"
//     + hex(PBKDF2-HMAC-SHA256(UTF-8 password, salt, iterations, 32 bytes))
// The earlier form, one round of SHA-256,
//   "$velk$" + hex(16-byte salt) + "$" + hex(SHA-256(salt || UTF-8 password))
// is still accepted, so that a user of an older database can log in once;
// the login then writes the new form. The same forms serve USUARIO.SENHA_USU,
// the user import and the master password of the installation.
#include <QString>

// Iterations of a new hash; a stored hash with fewer is renewed at login.
inline constexpr int IteracoesSenha = 310000;

// A new hash of `senha` with a fresh random salt.
QString GeraHashSenha(const QString& senha);
// True when `senha` is the password of `hash`; false for anything that is not
// a hash of one of the forms above (a password kept in clear text never matches).
bool ConfereSenha(const QString& senha, const QString& hash);
// True when `hash` has one of the forms above (what may be stored as a password).
bool EhHashSenha(const QString& hash);
// True for a valid hash weaker than what GeraHashSenha writes now (the
// SHA-256 form, or fewer iterations): to be rewritten once the password is known.
bool HashSenhaPrecisaRenovar(const QString& hash);
