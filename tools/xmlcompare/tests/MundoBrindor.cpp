#include "MundoBrindor.h"

#include "BancoTeste.h"
#include "UCaminhos.h"
#include "UFisCampo.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "USenhaHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace brindor::teste {

namespace {

void Escreve(const QString& arquivo, const QByteArray& conteudo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
    f.write(conteudo);
}

velk::Currency Valor(const QString& t) {
    return velk::Currency::DeTextoXml(t).value();
}

} // namespace

void EscreveInstalacao() {
    Escreve(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"),
            QStringLiteral("[Banco]\nUsuario=%1\nSenha=%2\n[Seguranca]\nSenhaMestre=%3\n")
                .arg(velk::teste::UsuarioBancoTeste(), velk::teste::SenhaBancoTeste(),
                     GeraHashSenha(SenhaMestre))
                .toUtf8());
}

void EscreveConfIni(const QString& conteudo) {
    Escreve(velk::RaizVelk() + QStringLiteral("/c/Windows/Conf.ini"), conteudo.toUtf8());
}

QString ChaveNFCe(int nNF, const QString& cnpj) {
    return QStringLiteral("312401") + cnpj + QStringLiteral("65001") +
           QString::number(nNF).rightJustified(9, u'0') + QStringLiteral("1000000010");
}

QString EscreveNFCe(const QString& pasta, const Nota& n) {
    velk::TFisNFe componente;
    componente.Configuracoes().Geral().SetModeloDF(velk::moNFCe);
    velk::NotaFiscal& nota = componente.NotasFiscais().Add();
    velk::TNFe& nfe = nota.NFe();
    nfe.Ide.cUF = 31;
    nfe.Ide.modelo = 65;
    nfe.Ide.serie = 1;
    nfe.Ide.nNF = n.nNF;
    nfe.Ide.natOp = QStringLiteral("VENDA");
    nfe.Ide.dEmi = velk::DataHoraParaDias(n.autorizacao);
    nfe.Emit.CNPJCPF = n.cnpj;
    nfe.Emit.xNome = n.nome;
    velk::Currency vProd, vDesc;
    for (const ItemNota& i : n.itens) {
        auto& item = nfe.Det.New();
        item.Prod.nItem = nfe.Det.Count();
        item.Prod.cProd = QString::number(item.Prod.nItem);
        item.Prod.xProd = QStringLiteral("PRODUTO ") + item.Prod.cProd;
        item.Prod.CFOP = i.cfop;
        item.Prod.qCom = velk::Currency::DeInteiro(1);
        item.Prod.vProd = Valor(i.vProd);
        item.Prod.vDesc = Valor(i.vDesc);
        vProd += item.Prod.vProd;
        vDesc += item.Prod.vDesc;
    }
    nfe.Total.ICMSTot.vProd = vProd;
    nfe.Total.ICMSTot.vDesc = vDesc;
    nfe.Total.ICMSTot.vNF = vProd - vDesc;
    const QString chave = n.chave.isEmpty() ? ChaveNFCe(n.nNF, n.cnpj) : n.chave;
    nfe.infNFe.ID = QStringLiteral("NFe") + chave;
    if (n.protocolo) {
        nfe.procNFe.chNFe = chave;
        nfe.procNFe.nProt = QStringLiteral("131240000000001");
        nfe.procNFe.cStat = 100;
        nfe.procNFe.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
        nfe.procNFe.dhRecbto = velk::DataHoraParaDias(n.autorizacao);
    }
    const QString arquivo =
        pasta + u'/' + (n.arquivo.isEmpty() ? chave + QStringLiteral("-nfe.xml") : n.arquivo);
    Escreve(arquivo, nota.GerarXML());
    return arquivo;
}

QString EscreveNFeDFe(const QString& arquivoNFe, bool embrulhado) {
    QFile f(arquivoNFe);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivoNFe.toStdString();
    QByteArray texto = f.readAll();
    if (embrulhado) {
        const qsizetype inicio = texto.indexOf('>', texto.indexOf("<nfeProc")) + 1;
        const qsizetype fim = texto.lastIndexOf("</nfeProc>");
        EXPECT_GT(inicio, 0);
        EXPECT_GT(fim, inicio);
        const QByteArray chave = QFileInfo(arquivoNFe).fileName().left(44).toLatin1();
        texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\">" +
                texto.mid(inicio, fim - inicio) +
                "</procNFe><procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento "
                "Id=\"ID110111" +
                chave +
                "01\"><tpEvento>110111</tpEvento></infEvento></evento></procEventoNFe></NFeDFe>";
    }
    QString arquivo = arquivoNFe;
    arquivo.replace(QStringLiteral("-nfe.xml"), QStringLiteral("-NFeDFe.xml"));
    Escreve(arquivo, texto);
    return arquivo;
}

MundoBrindor::MundoBrindor(bool comTerminal) {
    EscreveInstalacao();
    velk::teste::OpcoesRetaguarda opcoes;
    opcoes.demo = true;
    m_retaguarda = std::make_unique<velk::teste::BancoRetaguardaTeste>(opcoes);
    if (comTerminal) {
        m_terminal = std::make_unique<velk::teste::BancoTerminalTeste>(
            true,
            QStringList{QStringLiteral(BRINDOR_DADOS_TESTE "/terminal-colunas-do-livro.sql")});
        m_retaguarda->executaSql(
            QStringLiteral("UPDATE TERMINAL SET ENDERECO = '%1' WHERE NREG = 1;")
                .arg(m_terminal->endereco()));
    }
    EscreveConfIni(QStringLiteral("[DADOS]\r\nCaminho_Dados=%1\r\n").arg(m_retaguarda->endereco()));
    QDir().mkpath(pastaXml());
    m_dm = std::make_unique<TDM>();
    m_dm->ConectaRetaguarda(m_retaguarda->endereco());
    DM = m_dm.get();
}

MundoBrindor::~MundoBrindor() {
    DM = nullptr;
    m_dm.reset();
}

QString MundoBrindor::pastaXml() const {
    return m_raiz.raiz() + QStringLiteral("/xmls");
}

void MundoBrindor::vendas(const QList<Venda>& lista) {
    QString sql;
    for (const Venda& v : lista) {
        const int cod = ++m_codVenda;
        sql += QStringLiteral(
                   "INSERT INTO VENDAS (COD_VEN, DATA_VEN, COD_EMP, COD_CAI, COD_CLI, COD_USU, "
                   "TOTAL_VEN, CANCELADA_VEN, NFCE_NUM, NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO, "
                   "NFCE_CANCELADA, OFFLINE, NFCE_DATA_AUT) VALUES (%1, '%2', 1, 1, %3, 2, %4, "
                   "%7, %5, 1, 'CHAVE%5', '131240000000001', '%8', 0, '%6');\n")
                   .arg(cod)
                   .arg(v.autorizacao.date().toString(Qt::ISODate))
                   .arg(v.cliente)
                   .arg(v.total)
                   .arg(v.nfce)
                   .arg(v.autorizacao.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                   .arg(v.cancelada ? 1 : 0)
                   .arg(v.cancelada ? QStringLiteral("S") : QStringLiteral("N"));
        int ordem = 0;
        for (const ItemVenda& i : v.itens)
            sql +=
                QStringLiteral("INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, DESCONTO, "
                               "CANCELADO, QUANT, VALOR, CFOP_VENDAS_CF_EST_V, RATEIO_VALORDESC) "
                               "VALUES (%1, %2, %2, %3, 0, %4, %5, %6, %7);\n")
                    .arg(cod)
                    .arg(++ordem)
                    .arg(i.desconto, i.quant, i.valor)
                    .arg(i.cfop)
                    .arg(i.rateio);
    }
    m_terminal->executaSql(sql);
}

} // namespace brindor::teste
