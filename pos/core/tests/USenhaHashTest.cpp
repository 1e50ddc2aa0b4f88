/*
 * Checks how user passwords are hashed, recognised, verified and marked for renewal, and how the
 * installation's master password is compared. GeraHashSenha makes a salted text that ConfereSenha
 * later checks a typed password against, while EhHashSenha judges only the form and
 * HashSenhaPrecisaRenovar tells whether a stored hash is outdated. An independent OpenSSL run
 * confirms the derivation, and fixed strings stand for hashes already stored in databases. The
 * master password tests depend on the installation settings: one writes them first, the other
 * expects none.
 */
#include "USenhaHash.h"
#include "UConfInstalacao.h"

#include "TerminalTeste.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Checked with OpenSSL's own command: PBKDF2-HMAC-SHA256 of the UTF-8
// password with the stored salt and count.
TEST(SenhaHash, FormatoPbkdf2ConferidoPeloOpenssl) {
    const QString h = GeraHashSenha(QStringLiteral("maria1"));
    // The groups capture the salt, 32 hex digits for 16 bytes, and the key, 64 hex digits for 32
    // bytes, which is why openssl is asked for a keylen of 32.
    const QRegularExpression formato(
        QStringLiteral("^\\$velk-pbkdf2\\$310000\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));
    const auto m = formato.match(h);
    ASSERT_TRUE(m.hasMatch()) << h.toStdString();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt", "pass:maria1",
                   "-kdfopt", "hexsalt:" + m.captured(1), "-kdfopt", "iter:310000", "PBKDF2"});
    // Also fails when openssl cannot be started, so the command must be on the PATH.
    ASSERT_TRUE(openssl.waitForFinished(60000));
    // OpenSSL prints upper-case byte pairs joined by colons; the stored key is plain lower-case
    // hex.
    const QByteArray saida = openssl.readAllStandardOutput().trimmed().replace(":", "").toLower();
    EXPECT_EQ(saida, m.captured(2).toLatin1());
    EXPECT_NE(GeraHashSenha(QStringLiteral("maria1")), h) << "cada hash tem o seu sal";
    EXPECT_FALSE(HashSenhaPrecisaRenovar(h));
}

// The older forms are still read, and marked for renewal.
TEST(SenhaHash, FormasAntigasConferemEPedemRenovacao) {
    const QString maria =
        QStringLiteral("$velk$8e17364d2a92ef8e9a8d16936f87160b$"
                       "189e352d139b6a9cf57e021bcbc9acd6a2560ca0592fcb3faf2ba4c7cf0029e3");
    EXPECT_TRUE(HashSenhaPrecisaRenovar(maria));
    // The same password with fewer iterations (written by an earlier setting).
    const QString fraca = QStringLiteral("$velk-pbkdf2$1000$00112233445566778899aabbccddeeff$"
                                         "%1")
                              .arg(QStringLiteral("0").repeated(64));
    // 1000 iterations are still accepted as a hash, while 999 below is not; the key is filler,
    // since only form and count matter here.
    EXPECT_TRUE(EhHashSenha(fraca));
    EXPECT_TRUE(HashSenhaPrecisaRenovar(fraca));
    // Plain text is not a hash, so it is not marked for renewal either.
    EXPECT_FALSE(HashSenhaPrecisaRenovar(QStringLiteral("maria1")));
    for (const char* estranho :
         {"$velk-pbkdf2$999$00112233445566778899aabbccddeeff$", "$velk-pbkdf2$99999999$",
          "$velk-pbkdf2$0310000$", "$velk-pbkdf2$$"}) {
        // Completes each prefix so that only its iteration count is wrong. The 999 entry already
        // holds four "$" and a salt, so it gets just the key; the others hold three and get salt
        // and key.
        const QString h = QString::fromLatin1(estranho) +
                          (QString::fromLatin1(estranho).count(u'$') == 4
                               ? QStringLiteral("0").repeated(64)
                               : QStringLiteral("00112233445566778899aabbccddeeff$") +
                                     QStringLiteral("0").repeated(64));
        EXPECT_FALSE(EhHashSenha(h)) << h.toStdString();
        EXPECT_FALSE(ConfereSenha(QStringLiteral("x"), h)) << h.toStdString();
    }
}

TEST(SenhaHash, ConfereSenhaDosUsuariosDeDemonstracao) {
    // Stored by the demo shop's terminal database for MARIA / maria1.
    const QString maria =
        QStringLiteral("$velk$8e17364d2a92ef8e9a8d16936f87160b$"
                       "189e352d139b6a9cf57e021bcbc9acd6a2560ca0592fcb3faf2ba4c7cf0029e3");
    EXPECT_TRUE(ConfereSenha(QStringLiteral("maria1"), maria));
    EXPECT_FALSE(ConfereSenha(QStringLiteral("maria2"), maria));
    // Input is neither trimmed nor case-folded before the comparison.
    EXPECT_FALSE(ConfereSenha(QStringLiteral("maria1 "), maria));
    EXPECT_FALSE(ConfereSenha(QStringLiteral("MARIA1"), maria));
}

TEST(SenhaHash, TextoQueNaoEHashNuncaConfere) {
    const QString certo = GeraHashSenha(QStringLiteral("abc"));
    // Besides plain and empty text, these alter a valid hash one way each: tag, older tag without
    // count, one digit less, one more, upper case.
    for (const QString& guardado :
         {QStringLiteral("abc"), QString(), QStringLiteral("$velk$"),
          QStringLiteral("$velk-pbkdf2$"),
          QString(certo).replace(QStringLiteral("$velk-pbkdf2$"), QStringLiteral("$outro$")),
          QString(certo).replace(QStringLiteral("$velk-pbkdf2$310000$"), QStringLiteral("$velk$")),
          certo.left(certo.size() - 1), certo + QStringLiteral("0"), QString(certo).toUpper()}) {
        EXPECT_FALSE(ConfereSenha(QStringLiteral("abc"), guardado)) << guardado.toStdString();
    }
    // The unaltered hash matches, so the refusals above come from the alterations.
    EXPECT_TRUE(ConfereSenha(QStringLiteral("abc"), certo));
    EXPECT_TRUE(ConfereSenha(QStringLiteral(" tem espaço "), GeraHashSenha(" tem espaço ")));
    EXPECT_TRUE(ConfereSenha(QStringLiteral("Ação"), GeraHashSenha("Ação")));
}

TEST(SenhaMestre, MinusculasOuMaiusculasInteiras) {
    teste::EscreveInstalacao();
    struct Caso {
        const char* digitada;
        bool aceitaMaiusculas;
        bool aceita;
    };
    // With the flag set, the password passes in full capitals but not in mixed case; an empty
    // entry is refused even then.
    const Caso casos[] = {
        {"velk2024", false, true}, {"VELK2024", false, false}, {"VELK2024", true, true},
        {"Velk2024", true, false}, {"velk2025", true, false},  {"", true, false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(
            ConfInstalacao::ConfereSenhaMestre(QString::fromUtf8(c.digitada), c.aceitaMaiusculas),
            c.aceita)
            << c.digitada << " " << c.aceitaMaiusculas;
}

// Needs to run with no installation settings in effect: the hash is then empty, the administrator
// code is -1 and the database user falls back to a default.
TEST(SenhaMestre, SemConfiguracaoNinguemEntra) {
    EXPECT_EQ(ConfInstalacao::HashSenhaMestre(), QString());
    EXPECT_FALSE(ConfInstalacao::ConfereSenhaMestre(QStringLiteral("velk2024"), true));
    EXPECT_EQ(ConfInstalacao::CodAdministrador(), -1);
    EXPECT_EQ(ConfInstalacao::UsuarioBanco(), QStringLiteral("sysdba"));
}
