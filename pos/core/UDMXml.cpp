// The authorised XML of a receipt kept with its sale: in the sales table and,
// for the accountant, as a copy of the authorised file.
#include "UCaminhos.h"
#include "UDM.h"
#include "ULog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

// Stores the XML in a transaction of its own. A failure is logged and not rethrown, so the caller
// gets no sign that the column was left unwritten.
void TDM::GravaXMLBanco(int CodVenda, const QByteArray& XML) {
    // An empty XML would wipe the text already stored, so it changes nothing.
    if (XML.isEmpty())
        return;
    try {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET ARQ_XML = :ARQ_XML WHERE COD_VEN = :COD_VEN"),
                   {{"ARQ_XML", QString::fromUtf8(XML)}, {"COD_VEN", CodVenda}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("XML da venda %1 não gravado no banco: %2")
                     .arg(CodVenda)
                     .arg(QString::fromUtf8(e.what())));
    }
}

void TDM::CopiaXMLCliente(int CodVenda) {
    try {
        QString chave;
        QDateTime autorizacao;
        {
            // The inner block ends the read transaction before any file work, so a slow disk or
            // network folder does not hold it open.
            QSqlDatabase db = IBDatabase.Banco();
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(db,
                                     QStringLiteral("SELECT CHAVE_NFCE, NFCE_DATA_AUT FROM VENDAS "
                                                    "WHERE COD_VEN = :COD_VEN AND NFCE_DATA_AUT "
                                                    "IS NOT NULL"),
                                     {{"COD_VEN", CodVenda}});
            if (q.next()) {
                // A sale without an authorisation time gives no row; the key then stays empty and
                // the method returns without logging.
                chave = q.value(0).toString().trimmed();
                autorizacao = q.value(1).toDateTime();
            }
            q.finish();
            t.Commit();
        }
        if (chave.isEmpty())
            return;
        // Settings may be Windows paths: each is mapped before the parts are added.
        const QString destino = velk::MapeiaCaminho(LocalXMLCliente) + u'/' + CNPJEmitente + u'/' +
                                autorizacao.toString(QStringLiteral("yyyyMM"));
        // mkpath also returns true when the folder is already there, so only a real failure
        // throws.
        if (!QDir().mkpath(destino))
            throw std::runtime_error(("pasta não criada: " + destino).toStdString());
        const QString arquivo = chave + QStringLiteral("-nfe.xml");
        const QString origem = velk::MapeiaCaminho(NFCe.Configuracoes().Arquivos().GetPathNFe(
                                   autorizacao, CNPJEmitente, QString(), 65)) +
                               u'/' + arquivo;
        // This check comes before the old copy is removed: when the source is missing, a copy made
        // earlier stays in place.
        if (!QFileInfo::exists(origem)) {
            GravaLog(QStringLiteral("XML autorizado da venda %1 não encontrado: %2")
                         .arg(CodVenda)
                         .arg(origem));
            return;
        }
        const QString alvo = destino + u'/' + arquivo;
        // QFile::copy does not overwrite, so a copy from an earlier run has to go first. Its
        // result is ignored because usually there is nothing to remove; an old file that cannot be
        // removed makes the copy fail and throw.
        QFile::remove(alvo);
        if (!QFile::copy(origem, alvo))
            throw std::runtime_error(("cópia não feita: " + alvo).toStdString());
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("XML da venda %1 não copiado para o contador: %2")
                     .arg(CodVenda)
                     .arg(QString::fromUtf8(e.what())));
    }
}
