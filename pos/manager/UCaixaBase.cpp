#include "UCaixaBase.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "ULog.h"
#include "UModal.h"
#include "UProcesso.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

QString BuscaDescricaoCaixa(const QString& TextoReinicio) {
    QSqlDatabase db = DM->IBDatabase.Banco();
    db.commit(); // a transaction left open by another window
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral("SELECT DESC_CAI FROM CAIXA WHERE COD_CAI = :CODCAI AND COD_EMP = :CODEMP"),
        {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}});
    if (q.next()) {
        const QString descricao = q.value(0).toString();
        t.Commit();
        return descricao;
    }
    t.Commit();
    MostraMensagem(QStringLiteral("Caixa não encontrado!\r\r") + TextoReinicio +
                       QString::number(CodCaixa) + QStringLiteral(", clique em OK para continuar!"),
                   TituloVELK(), QStringLiteral("INFO"));
    DM->Cadastra_Caixa(CodCaixa, CodCaixa);
    const velk::ResultadoProcesso r =
        velk::IniciaPrograma(QCoreApplication::applicationFilePath(), {});
    if (!r.iniciado)
        GravaLog(QStringLiteral("VELK NFC-e não reiniciado: ") + r.erro);
    velk::FinalizaProcesso(0);
}

bool PerguntaSistema(const QString& titulo, const QString& texto) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No);
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

TFrmCaixaBase::TFrmCaixaBase(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TFrmCaixaBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}

void TFrmCaixaBase::IniciaTimer1(void (TFrmCaixaBase::*ok)()) {
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, [this, ok] {
        Timer1->stop();
        hide();
        (this->*ok)();
    });
    Timer1->start();
}
