/*
 * Links a sale world to the demo back office and gives closing tests short ways to fill and query
 * both databases. The constructors differ only in who owns the MundoVenda; both then run Conecta,
 * which points the connections and raises the link flags that the destructor lowers. Venda and
 * Item only build SQL text, to be run by the caller, while Responde makes a handler that answers a
 * modal window.
 */
#include "MundoFechamento.h"

#include "BancoTeste.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace teste {

// m_venda is initialised from *m_propria, so the header must keep declaring m_propria first.
MundoFechamento::MundoFechamento()
    : m_propria(std::make_unique<MundoVenda>()), m_venda(*m_propria),
      m_velk(std::make_unique<TDMVELK>()) {
    Conecta();
}

// Here m_propria stays empty and the caller's world must outlive this object; MundoCaixa ensures
// it by declaring m_emissao before m_fechamento.
MundoFechamento::MundoFechamento(MundoVenda& venda)
    : m_venda(venda), m_velk(std::make_unique<TDMVELK>()) {
    Conecta();
}

// All six back office connections get their address, but only IBDataVELK is opened here. The two
// DM connections copy IBDatabase, which must already be set to the terminal's database.
void MundoFechamento::Conecta() {
    const QString retaguarda = m_venda.banco().retaguarda().caminho();
    for (TConexaoFirebird* c :
         {&m_velk->IBDataVELK, &m_velk->IBDataVELKVenda, &m_velk->IBDataVELKKit,
          &m_velk->IBDataVELKXML, &m_velk->IBDataVELKEstoque, &m_velk->IBDataVELKClientes}) {
        c->Server = QStringLiteral("127.0.0.1");
        c->Database = retaguarda;
    }
    m_velk->IBDataVELK.Connect();
    for (TConexaoFirebird* c : {&DM->IBServer, &DM->IBDataVendaNFCe}) {
        c->Server = DM->IBDatabase.Server;
        c->Database = DM->IBDatabase.Database;
    }
    // A test wanting other values sets them after construction, as MundoCaixa does with
    // ServidorVELK.
    ConectadoVELK = true;
    ServidorVELK = true;
    MultiLoja = false;
    BaixaProdutoCompostoKit = false;
}

MundoFechamento::~MundoFechamento() {
    m_velk.reset();
    ConectadoVELK = false;
    ServidorVELK = false;
}

// A null comes back as an empty string, and the blanks that pad CHAR columns are cut.
QString MundoFechamento::terminal(const QString& consulta) {
    return m_venda.valor(consulta).toString().trimmed();
}

QStringList MundoFechamento::linhasRetaguarda(const QString& consulta) {
    if (m_conexaoRetaguarda.isEmpty())
        m_conexaoRetaguarda = m_venda.banco().retaguarda().conexao().connectionName();
    return velk::teste::LinhasDaConsulta(QSqlDatabase::database(m_conexaoRetaguarda), consulta);
}

// Only the first row counts; no rows gives an empty string.
QString MundoFechamento::retaguarda(const QString& consulta) {
    const QStringList l = linhasRetaguarda(consulta);
    return l.isEmpty() ? QString() : l.front();
}

void MundoFechamento::sqlRetaguarda(const QString& comandos) {
    m_venda.banco().retaguarda().executaSql(comandos);
}

// The total is always 15, whatever the items. Venda(7, 70) gives sale 7, NFC-e number 70 and key
// CHAVE7; itens is appended after the substitution, so its text is not altered.
QString MundoFechamento::Venda(int cod, int num, const QString& itens) {
    return QStringLiteral(
               "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_CLI, "
               "COD_USU, COD_VEND, TOTAL_VEN, DESCONTO_VEN, CANCELADA_VEN, NFCE_NUM, NFCE_SERIE, "
               "CHAVE_NFCE, NFCE_CSTAT, NFCE_STATUS, NFCE_DATA_AUT, STATUS_EXPORTA) VALUES (%1, "
               "'2025-03-14', '2025-03-14 10:00:00', 1, 1, 1, 2, 1, 15, 0, 0, %2, 1, 'CHAVE%1', "
               "100, 'Autorizada', '2025-03-14 10:00:05', 0);\n")
               .arg(cod)
               .arg(num) +
           itens;
}

// quant goes in unquoted, so it must be a valid SQL number such as 1.5. An empty nserie becomes
// NULL, any other is quoted.
QString MundoFechamento::Item(int cod, int pro, int ordem, const QString& quant,
                              const QString& nserie, int loja) {
    return QStringLiteral(
               "INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, COD_EMP, QUANT, VALOR, "
               "VALOR_CUSTO, PRODUTO_PROMOCAO, CANCELADO, VENDA_CANCELADA, COD_VEND, "
               "NOME_PRO_V, NSERIE, MULTILOJA, STATUS_EXPORTA) VALUES "
               "(%1, %2, %3, 1, %4, 10, 5, 'N', 0, 0, 1, 'PRODUTO %2', %5, %6, 0);\n")
        .arg(cod)
        .arg(pro)
        .arg(ordem)
        .arg(quant, nserie.isEmpty() ? QStringLiteral("NULL") : u'\'' + nserie + u'\'')
        .arg(loja);
}

// texto is held by reference and must outlive the handler; each window answered overwrites it.
std::function<void(QDialog&)> Responde(QString& texto, bool sim) {
    return [&texto, sim](QDialog& janela) {
        if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
            texto = men->text();
        else if (auto* caixa = qobject_cast<QMessageBox*>(&janela))
            texto = caixa->text();
        // A hidden button does not count as an answer, so the search goes on to the ways below.
        if (auto* botao = janela.findChild<QAbstractButton*>(sim ? QStringLiteral("Sim")
                                                                 : QStringLiteral("Nao"));
            botao && !botao->isHidden()) {
            botao->click();
            return;
        }
        if (auto* caixa = qobject_cast<QMessageBox*>(&janela)) {
            // With sim true the test passes for Yes, then Ok; with sim false only for No. A box
            // with just Ok and sim false therefore ends in reject().
            for (auto b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No})
                if (QAbstractButton* botao = caixa->button(b);
                    botao && (b == QMessageBox::No) != sim) {
                    botao->click();
                    return;
                }
        }
        if (sim)
            janela.accept();
        else
            janela.reject();
    };
}

} // namespace teste
