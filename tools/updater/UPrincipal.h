#pragma once
// The updater's panel: creating it decides and runs the whole job (version
// check, download, install, restart of the point of sale); it stays hidden in
// the background mode and shows the progress otherwise.
#include "ui_UPrincipal.h"

#include <QWidget>

class QMovie;

namespace atualizador {

enum class TModoAtualizador {
    SegundoPlano, // no argument: check and download, hidden
    Instalar,     // "update_now"
    BaixarAgora,  // "update_now_download"
};

// Files of the program folder the updater works with.
inline const QString ProgramaPDV = QStringLiteral("VELK_NFCe.exe");
inline const QString ArquivoUpdate = QStringLiteral("update");
inline const QString CaminhoApi =
    QStringLiteral("/update/api/api.php?funcao=get_update&sisnome=NFCe");

class TFrmPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TFrmPrincipal(TModoAtualizador modo, QWidget* parent = nullptr);
    ~TFrmPrincipal() override;

    // The run, called right after the creation; ends the program itself
    // except in the background mode, whose end comes from BaixaEmSegundoPlano.
    void FormCreate();
    // Paints the background picture; raises the picture loader's error.
    void FormShow();
    void DownloadUpdate();
    void BaixaEmSegundoPlano();
    // One line in VELK_NFCe_Update.log; never raises.
    static void GeraLog(const QString& texto);
    // Shows the text in Men and lets the window paint it.
    void Mensagem(const QString& texto);

    Ui::TFrmPrincipal ui;

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    // No update server to ask: none configured, or none that answers.
    struct ESemServidor {
        QString Aviso;   // what the user and the log are told
        QString Detalhe; // the connection's own error, for the log
    };
    // False when no update server could be asked (said in the log, and on
    // screen when someone asked for the update and nothing will happen);
    // ends the program on any other failure.
    bool VerificaVersao();
    // The update service's reply; raises ESemServidor.
    static QString PedeVersao();
    void SequenciaInstalacao();
    void MostraPainel();
    [[noreturn]] void Encerra();

    TModoAtualizador m_modo;
    bool m_baixar = false;
    bool m_instalar = false;
    qint64 m_versaoLocal = 0;
    QString m_resposta;
    QString m_versaoServidor;
    QString m_enderecoInstalador;
    QString m_pasta;
    QString m_instalador;
    QMovie* m_animacao = nullptr;
    QFont m_fonteMen;
};

} // namespace atualizador
