#include "USenhaHash.h"
#include "UConfInstalacao.h"

#include "TerminalTeste.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(SenhaHash, FormatoSalEResumoDeSha256) {
    const QString h = GeraHashSenha(QStringLiteral("maria1"));
    const QRegularExpression formato(QStringLiteral("^\\$velk\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));
    const auto m = formato.match(h);
    ASSERT_TRUE(m.hasMatch()) << h.toStdString();
    // Checked independently: SHA-256 of the salt bytes followed by the UTF-8 password.
    const QByteArray sal = QByteArray::fromHex(m.captured(1).toLatin1());
    EXPECT_EQ(
        m.captured(2).toLatin1(),
        QCryptographicHash::hash(sal + QByteArray("maria1"), QCryptographicHash::Sha256).toHex());
    EXPECT_NE(GeraHashSenha(QStringLiteral("maria1")), h) << "cada hash tem o seu sal";
}

TEST(SenhaHash, ConfereSenhaDosUsuariosDeDemonstracao) {
    // Stored by the demo shop's terminal database for MARIA / maria1.
    const QString maria =
        QStringLiteral("$velk$8e17364d2a92ef8e9a8d16936f87160b$"
                       "189e352d139b6a9cf57e021bcbc9acd6a2560ca0592fcb3faf2ba4c7cf0029e3");
    EXPECT_TRUE(ConfereSenha(QStringLiteral("maria1"), maria));
    EXPECT_FALSE(ConfereSenha(QStringLiteral("maria2"), maria));
    EXPECT_FALSE(ConfereSenha(QStringLiteral("maria1 "), maria));
    EXPECT_FALSE(ConfereSenha(QStringLiteral("MARIA1"), maria));
}

TEST(SenhaHash, TextoQueNaoEHashNuncaConfere) {
    const QString certo = GeraHashSenha(QStringLiteral("abc"));
    for (const QString& guardado :
         {QStringLiteral("abc"), QString(), QStringLiteral("$velk$"),
          QString(certo).replace(QStringLiteral("$velk$"), QStringLiteral("$outro$")),
          certo.left(certo.size() - 1), certo + QStringLiteral("0"), QString(certo).toUpper()}) {
        EXPECT_FALSE(ConfereSenha(QStringLiteral("abc"), guardado)) << guardado.toStdString();
    }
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

TEST(SenhaMestre, SemConfiguracaoNinguemEntra) {
    EXPECT_EQ(ConfInstalacao::HashSenhaMestre(), QString());
    EXPECT_FALSE(ConfInstalacao::ConfereSenhaMestre(QStringLiteral("velk2024"), true));
    EXPECT_EQ(ConfInstalacao::CodAdministrador(), -1);
    EXPECT_EQ(ConfInstalacao::UsuarioBanco(), QStringLiteral("sysdba"));
}
