#include "UBanco.h"

#include <gtest/gtest.h>

TEST(EnderecoBanco, HostDoisPontosCaminho) {
    struct Caso {
        const char* endereco;
        const char* servidor;
        const char* caminho;
    };
    const Caso casos[] = {
        {"127.0.0.1:C:\\VELKFRENTE\\Database\\FRENTE.FDB", "127.0.0.1",
         "C:\\VELKFRENTE\\Database\\FRENTE.FDB"},
        {"servidor:/dados/FRENTE.FDB", "servidor", "/dados/FRENTE.FDB"},
        {" 192.168.0.10 :  D:\\VELK\\FRENTE.FDB  ", "192.168.0.10", "D:\\VELK\\FRENTE.FDB"},
        // Without a host the path is on this computer.
        {"C:\\VELKFRENTE\\Database\\FRENTE.FDB", "", "C:\\VELKFRENTE\\Database\\FRENTE.FDB"},
        {"/var/lib/velk/FRENTE.FDB", "", "/var/lib/velk/FRENTE.FDB"},
        {"FRENTE.FDB", "", "FRENTE.FDB"},
        {"", "", ""},
        {"servidor:", "servidor", ""},
    };
    for (const Caso& c : casos) {
        const TEnderecoBanco e = SeparaEnderecoBanco(QString::fromUtf8(c.endereco));
        EXPECT_EQ(e.Servidor, QString::fromUtf8(c.servidor)) << c.endereco;
        EXPECT_EQ(e.Caminho, QString::fromUtf8(c.caminho)) << c.endereco;
    }
}

TEST(EnderecoBanco, CaminhoCortadoEm255) {
    const QString longo = QStringLiteral("h:") + QString(300, u'x');
    EXPECT_EQ(SeparaEnderecoBanco(longo).Caminho, QString(255, u'x'));
}

TEST(EnderecoBanco, NomeSqlSoDeLiteraisValidos) {
    constexpr NomeSql tabela("CAIXA");
    EXPECT_EQ(tabela.Texto(), QStringLiteral("CAIXA"));
    EXPECT_EQ(NomeSql("NFCE_NUMERO").Texto(), QStringLiteral("NFCE_NUMERO"));
    // NomeSql("CAIXA; DROP") or a runtime text does not compile.
}
