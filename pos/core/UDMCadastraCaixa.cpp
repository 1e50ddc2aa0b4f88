// The back-office half of the terminal registration: the back office learns
// of the terminal through a row of its table TERMINAL.
#include "Func.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "ULog.h"

#include <QSqlQuery>

void TDM::CadastraCaixaVELK(int IDNovoCaixa, int nSerie) {
    // 2. Errors are logged and passed over, as every step of the registration.
    bool conectado = false;
    try {
        conectado = DMVELK && DMVELK->ConexaoVELK();
        if (!conectado) {
            GravaLog(QStringLiteral("Cadastro do caixa no VELK: sem conexão com o VELK"));
            return;
        }
        QSqlDatabase velk = DMVELK->IBDataVELK.Banco();
        TTransacao t(velk);
        const QString nome = QStringLiteral("NFCE_CX") + QString::number(IDNovoCaixa);
        QSqlQuery existe =
            ExecutaSql(velk, QStringLiteral("SELECT NREG FROM TERMINAL WHERE TERMINAL = :TERMINAL"),
                       {{"TERMINAL", nome}});
        if (!existe.next()) {
            existe.finish();
            QSqlQuery maior = ExecutaSql(velk, QStringLiteral("SELECT MAX(NREG) FROM TERMINAL"));
            const int nreg = maior.next() ? maior.value(0).toInt() + 1 : 1;
            maior.finish();
            // Where the terminal's database is, as the back office shows it:
            // this computer and the database path of CaminhoBancoServer.
            const QString servidor = ConfIni::Le(ConfIni::CaminhoBancoServer).trimmed();
            QString caminho = SeparaEnderecoBanco(servidor).Caminho;
            if (caminho.isEmpty())
                caminho = servidor;
            const QString endereco = (NomeComputador() + u':' + caminho).left(80);
            ExecutaSql(velk,
                       QStringLiteral("INSERT INTO TERMINAL (NREG, TERMINAL, ENDERECO, NECF, "
                                      "DESATIVAR, NFCE_SERIE, NFCE_AVISO_IMPRESSAO, "
                                      "NFCE_IMP_RESUMIDA, NFCE_TIPO_IMPRESSAO) VALUES (:NREG, "
                                      ":TERMINAL, :ENDERECO, '001', 'NAO', :NFCE_SERIE, 'NAO', "
                                      "'SIM', 'BOBINA')"),
                       {{"NREG", nreg},
                        {"TERMINAL", nome},
                        {"ENDERECO", endereco},
                        {"NFCE_SERIE", nSerie}});
        }
        // 3.
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Cadastro do caixa no VELK: ") + QString::fromUtf8(e.what()));
    }
}
