// Terminal registration: the local CAIXA rows and the back office's TERMINAL row.
#include "UDM.h"

#include "Func.h"
#include "RetaguardaTeste.h"
#include "TerminalTeste.h"

#include <gtest/gtest.h>

using teste::MundoVELK;
using teste::OpcoesMundoVELK;

TEST(CadastraCaixa, TerminalNoVELKEUmSoCaixaAtivo) {
    OpcoesMundoVELK o;
    o.sqlRetaguarda = QStringLiteral("DELETE FROM TERMINAL;");
    MundoVELK m(o);
    const QString caixas = m.linhaTerminal(QStringLiteral("SELECT COUNT(*) FROM CAIXA"));

    // Terminal 1 comes with the database: only the back office learns of it.
    m.dm().Cadastra_Caixa(1, 1);
    EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT COUNT(*) FROM CAIXA")), caixas);
    EXPECT_EQ(m.valorRetaguarda(QStringLiteral("SELECT NREG || '|' || ENDERECO || '|' || NECF || "
                                               "'|' || DESATIVAR || '|' || NFCE_SERIE || '|' || "
                                               "NFCE_IMP_RESUMIDA || '|' || NFCE_TIPO_IMPRESSAO "
                                               "FROM TERMINAL WHERE TERMINAL = 'NFCE_CX1'"))
                  .toString(),
              QStringLiteral("1|") +
                  (NomeComputador() + u':' + m.terminal().banco().caminho()).left(80) +
                  QStringLiteral("|001|NAO|1|SIM|BOBINA"));

    // Terminal 3 twice: one row, the only active terminal, one back-office row.
    m.dm().Cadastra_Caixa(3, 3);
    m.dm().Cadastra_Caixa(3, 3);
    EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT COUNT(*) FROM CAIXA WHERE COD_CAI = 3")),
              QStringLiteral("1"));
    EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT LIST(COD_CAI) FROM CAIXA WHERE ATIVO = 'S'")),
              QStringLiteral("3"));
    EXPECT_EQ(m.valorRetaguarda(QStringLiteral("SELECT COUNT(*) || '|' || MAX(NREG) FROM TERMINAL "
                                               "WHERE TERMINAL = 'NFCE_CX3'"))
                  .toString(),
              QStringLiteral("1|2"));

    // A database address without a colon is a local path, kept whole.
    teste::EscreveConfIni(
        QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=/dados/FRENTE.FDB\n"
                       "CaminhoBancoVELK=%1\nEmpresa=1\n")
            .arg(m.retaguarda().endereco()));
    m.dm().Cadastra_Caixa(4, 4);
    EXPECT_EQ(m.valorRetaguarda(QStringLiteral("SELECT ENDERECO FROM TERMINAL WHERE TERMINAL = "
                                               "'NFCE_CX4'"))
                  .toString(),
              NomeComputador() + QStringLiteral(":/dados/FRENTE.FDB"));
}
