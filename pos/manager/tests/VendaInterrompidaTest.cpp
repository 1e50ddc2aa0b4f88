// A sale whose NFC-e number was drawn but whose receipt never came: the
// certificate failed at the authority's door, the sale was given up and the
// program ended. At the next start the number is pending (the warning counts
// it, the manager lists it), the manager's voiding voids it at the authority,
// and the next sale takes the next number: no silent gap.
#include "BancoTeste.h"
#include "Func.h"
#include "MundoGerenciador.h"
#include "UDM.h"
#include "UECF.h"
#include "URelogio.h"
#include "UStatus.h"
#include "UVendaAtual.h"

#include <gtest/gtest.h>

using teste::MundoGerenciador;
using velk::teste::CenarioSefaz;
using velk::teste::LinhasDaConsulta;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

QString Terminal(const QString& sql) {
    return LinhasDaConsulta(DM->IBDatabase.Banco(), sql).value(0);
}

} // namespace

TEST(GerenciadorInutilizacao, VendaAbandonadaAposCertificadoVencido) {
    MundoGerenciador m;
    for (int n = 38; n <= 40; ++n)
        m.Nota({.numero = n});
    const int venda = m.emissao().VendaPadrao();
    // The certificate expired: the issue stops at the authority's door and
    // the sale stays open with its number drawn.
    velk::FixaRelogio(QDateTime::currentDateTime().addYears(3));
    {
        RoteiroModal r;
        m.Responde(r);
        EXPECT_FALSE(EmiteNFCe(venda, false));
    }
    CancelaComunicacao = false;
    ASSERT_EQ(m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), 41);
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());

    // Given up; the next start, still without a valid certificate.
    DM->RetomaVendasInterrompidas();
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 AND "
                                      "NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'")),
              QStringLiteral("1"));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_STATUS || '|' || COALESCE(NFCE_CSTAT, -1) FROM "
                                      "VENDAS WHERE COD_VEN = %1")
                           .arg(venda)),
              QStringLiteral("Não enviada|-1"));

    // The closing had stored the sale's money before the issue.
    m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                         "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 48, %1);")
              .arg(venda));

    // The certificate renewed: the manager lists the number and voids it.
    velk::FixaRelogio(teste::MomentoVenda());
    auto f = m.Abre();
    EXPECT_TRUE(MundoGerenciador::Numeros(*f).contains(41));
    MundoGerenciador::Seleciona(*f, 41);
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-venda-interrompida"));
    {
        RoteiroModal r;
        m.Responde(r, true, QStringLiteral("41"));
        m.Responde(r, true, QStringLiteral("41"));
        m.Responde(r, true, QStringLiteral("Número da NFC-e não utilizado"));
        m.Responde(r);
        f->ui.cmd_inutilizar_nfce->click();
    }
    const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Inutilizacao);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_TRUE(pedidos[0].mensagem.contains("<nNFIni>41</nNFIni>"));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COD_VEN || '|' || NFCE_STATUS || '|' || "
                                      "NFCE_CANCELADA || '|' || CANCELADA_VEN FROM VENDAS WHERE "
                                      "NFCE_NUM = 41")),
              QStringLiteral("%1|Inutilizada|S|1").arg(venda));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 AND "
                                      "NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'")),
              QStringLiteral("0"));
    // A voided number was never a receipt: its money never came in.
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                      "COALESCE(CANCELADO, 0) = 0")),
              QStringLiteral("0"));

    // The next sale takes 42.
    const int seguinte = m.emissao().VendaPadrao();
    {
        RoteiroModal r;
        EXPECT_TRUE(EmiteNFCe(seguinte, false));
    }
    EXPECT_EQ(m.emissao().coluna(seguinte, QStringLiteral("NFCE_NUM")).toInt(), 42);
    EXPECT_EQ(m.emissao().coluna(seguinte, QStringLiteral("NFCE_STATUS")).toString(),
              QStringLiteral("Autorizada"));
}

// The program ended after the key of a first issue was stored, before the
// authority's answer. At the next start the key is looked up: only "not in the
// authority's base" (217) says the receipt was never issued, so the sale is
// cancelled locally and its payments go; a paused or throttled service, an
// uncatalogued error or a certificate answer says nothing of the receipt: the
// sale stays pending with its money until a later consultation decides.
TEST(GerenciadorInutilizacao, RespostasDaConsultaNaVendaInterrompida) {
    const struct {
        int cStat; // 0: what the authority knows (the key was never received)
        bool cancelada;
    } casos[] = {
        {0, true}, {108, false}, {109, false}, {656, false}, {999, false}, {280, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cStat);
        MundoGerenciador m;
        const int venda = m.emissao().VendaPadrao();
        // The document signed and its key stored; then the end of the program.
        InternetAtiva = false;
        ASSERT_TRUE(EmiteNFCe(venda, false));
        InternetAtiva = true;
        m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 0, NFCE_STATUS = NULL, NFCE_CSTAT = "
                             "NULL, NFCE_RETORNO = NULL WHERE COD_VEN = %1;")
                  .arg(venda));
        const QString chave =
            Terminal(QStringLiteral("SELECT CHAVE_NFCE FROM VENDAS WHERE COD_VEN = %1").arg(venda));
        ASSERT_EQ(chave.trimmed().size(), 44);
        const QString pagamentos =
            QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1")
                .arg(venda);
        ASSERT_NE(Terminal(pagamentos), QStringLiteral("0"));
        if (c.cStat)
            m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(c.cStat));

        DM->RetomaVendasInterrompidas();
        const auto consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo);
        ASSERT_EQ(consultas.size(), 1u);
        EXPECT_TRUE(consultas[0].mensagem.contains(chave.trimmed().toUtf8()));
        EXPECT_EQ(
            Terminal(QStringLiteral("SELECT OFFLINE || '|' || NFCE_STATUS || '|' || "
                                    "CANCELADA_VEN || '|' || TRIM(CHAVE_NFCE) || '|' || "
                                    "COALESCE(NFCE_PROTOCOLO, '-') FROM VENDAS WHERE "
                                    "COD_VEN = %1")
                         .arg(venda)),
            QStringLiteral("1|Não enviada|%1|%2|-").arg(c.cancelada ? 1 : 0).arg(chave.trimmed()));
        EXPECT_EQ(Terminal(pagamentos) == QStringLiteral("0"), c.cancelada);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1 AND "
                                          "VENDA_CANCELADA = 1")
                               .arg(venda)) != QStringLiteral("0"),
                  c.cancelada);
        EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
    }
}
