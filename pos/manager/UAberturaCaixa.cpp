/*
 * Opens the day's cash session in one pass. FormShow identifies the terminal and fills in the
 * current date and time, then restarts the base class timer, which hides the window and calls
 * BtnOkClick. That method validates the supply amount, looks for a session of the same terminal,
 * company and date, and inserts one if there is none. The wait window is closed on each way out,
 * and so is this window.
 */
#include "UAberturaCaixa.h"

#include "UBanco.h"
#include "UCarrega.h"
#include "UDM.h"
#include "ULog.h"
#include "URelogio.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

TFrmAberturaCaixa::TFrmAberturaCaixa(QWidget* parent)
    : TFrmCaixaBase(QStringLiteral("FrmAberturaCaixa"), QStringLiteral("Abertura do Caixa"),
                    parent) {
    // Must be set before the window is shown, since BuscaCaixa passes it on from FormShow.
    FTextoReinicio = QStringLiteral("O NFC-e será reiniciado para configurar o Caixa ");
    EdtData = Campo("EdtData", QStringLiteral("Data"));
    EdtHora = Campo("EdtHora", QStringLiteral("Hora"));
    EdtSuprimento = Campo("EdtSuprimento", QStringLiteral("Suprimento"));
    // The masks keep the separators in the text, which must match the dd/MM/yyyy and HH:mm formats
    // used to fill and parse these fields.
    EdtData->setInputMask(QStringLiteral("99/99/9999"));
    EdtHora->setInputMask(QStringLiteral("99:99"));
    EdtSuprimento->setText(QStringLiteral("0,00"));
    EdtSuprimento->setAlignment(Qt::AlignRight);
    // Comes after the last Campo call and before the status text, because StatusBar1 does not
    // exist until Completa creates it.
    Completa(230);
    StatusBar1->setText(QStringLiteral("ESC p/ sair"));
}

void TFrmAberturaCaixa::FormShow() {
    // The timer presses OK only once the window is ready: not while the
    // terminal check shows its message.
    Timer1->stop();
    EdtCodCaixa->setText(QString::number(CodCaixa));
    BuscaCaixa();
    // Read once, so that date and time belong to the same instant even around midnight.
    const QDateTime agora = velk::Agora();
    EdtData->setText(agora.toString(QStringLiteral("dd/MM/yyyy")));
    EdtHora->setText(agora.toString(QStringLiteral("HH:mm")));
    EdtData->setFocus();
    Timer1->start();
}

void TFrmAberturaCaixa::BtnOkClick() {
    AbreCarrega();
    TextoCarrega(QStringLiteral("Abrindo caixa, aguarde..."));
    // For exits before the insert: the wait window opened above has to go along with this one.
    const auto fim = [this] {
        FechaCarrega();
        close();
    };
    const std::optional<velk::Currency> suprimento =
        velk::Currency::DeTextoBr(EdtSuprimento->text().trimmed());
    // Only an amount that parses and is below zero stops here: "-5,00" is refused, while the
    // initial "0,00" goes on.
    if (suprimento && *suprimento < velk::Currency()) {
        ShowMessage(QStringLiteral("Valor do suprimento não pode ser negativo"));
        EdtSuprimento->setFocus();
        fim();
        return;
    }
    const QDate data = QDate::fromString(EdtData->text(), QStringLiteral("dd/MM/yyyy"));
    const QTime hora = QTime::fromString(EdtHora->text(), QStringLiteral("HH:mm"));
    QSqlDatabase db = DM->IBDatabase.Banco();
    int codigo = 0;
    try {
        // Ends a transaction left open on the shared connection before TTransacao begins its own.
        db.commit();
        TTransacao t(db);
        // The date is part of the key, so a session opened on the day before does not count as
        // today's.
        QSqlQuery q =
            ExecutaSql(db,
                       QStringLiteral("SELECT CODIGO FROM ABRE_FECHA_CAIXA WHERE COD_CAI = "
                                      ":CODCAI AND COD_EMP = :CODEMP AND DATA_ABRE = :DATA"),
                       {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}, {"DATA", data}});
        if (q.next())
            codigo = q.value(0).toInt();
        t.Commit();
    } catch (const std::exception& e) {
        // Going on after a failed check could open a second session of the day.
        GravaLog(QStringLiteral("Erro ao verificar se o caixa está aberto: ") + Texto(e));
        ShowMessage(QStringLiteral("Erro ao verificar se o caixa está aberto"));
        fim();
        return;
    }
    // codigo keeps its initial 0 when the query returns no row.
    if (codigo != 0) {
        ShowMessage(QStringLiteral("Este Caixa já está Aberto"));
        fim();
        return;
    }
    try {
        db.commit();
        TTransacao t(db);
        // The generator supplies the new CODIGO, so the code needs no lookup of the highest
        // existing one.
        ExecutaSql(
            db,
            QStringLiteral("INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, "
                           "DATA_ABRE, HORA_ABRE) VALUES (GEN_ID(GNT_COD_ABRE_FECHA_CAIXA, 1), "
                           ":CODEMP, :CODCAI, :CODUSU, :DATA, :HORA)"),
            {{"CODEMP", CodEmpresa},
             {"CODCAI", CodCaixa},
             {"CODUSU", CodUsuario},
             {"DATA", data},
             {"HORA", hora}});
        t.Commit();
        FechaCarrega();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar a Abertura do Caixa: ") + Texto(e));
        // Closed before the message, so that the wait window is not left up while the user reads
        // it.
        FechaCarrega();
        ShowMessage(QStringLiteral("Erro ao gravar a Abertura do Caixa"));
    }
    close();
}
