# Road "programas" of caixa.sh (sourced after the cash session is open on the
# sale screen): the backup from the main menu and the updater of the program
# folder, each checked from outside.

# Visible windows whose name starts with PREFIXO (first id in E2E_JANELA).
janela_com_prefixo() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null | sort -rn); do
    case "$(nome_janela "$w")" in
    "$1"*) E2E_JANELA=$w; return 0 ;;
    esac
  done
  return 1
}

passo "F1: da tela de venda ao menu principal"
tecla "$TELA" F1
espera_sumir "$TELA"
espera_menu_principal
foto "menu-principal"

passo "backup pelo menu: botão Backup e confirmação"
antes=$(xdotool search --onlyvisible --name '' | tr '\n' ' ')
# The picture buttons in their tab order: Leituras, Movimentos, Processos,
# Opções, Backup.
tecla "$MENU" Tab Tab Tab Tab space
espera_janela_nova "$E2E_ESPERA" $antes
PERGUNTA=$E2E_JANELA
foto "confirmacao-backup"
# The point of sale ends itself after starting BackupVELK.
E2E_VIVO="$E2E_PROGRAMA/BackupVELK"
tecla "$PERGUNTA" alt+s

passo "BackupVELK: a janela e o arquivo no destino"
espera_ate "$E2E_ESPERA" "janela \"Backup VELK FRENTE v...\"" janela_com_prefixo "Backup VELK FRENTE v"
BACKUP=$E2E_JANELA
echo "    janela: $(nome_janela "$BACKUP")"
foto "backup"
# Started by the point of sale it waits for the cashier's "Executar backup
# agora" (its push buttons take no keyboard focus by mnemonic): a click on it.
clica "$BACKUP" 310 340
espera_ate "$E2E_ESPERA" "VELK_NFCe encerrado" eval '! e2e_rodando "$E2E_PROGRAMA/VELK_NFCe"'
CAIXA=$(sql "$FRENTE" "SELECT MAX(COD_CAI) FROM ABRE_FECHA_CAIXA WHERE COD_USU = 2")
espera_arquivo "$VELK_ROOT/backup/NFCE${CAIXA}_BACKUP_*.zip"
ARQUIVO_BACKUP=$E2E_ARQUIVO
echo "    arquivo: ${ARQUIVO_BACKUP#"$E2E_TMP"/}"
# Its end: "Backup concluído!" (the copy to the destination is its last
# step), once its progress window is gone.
sem_progresso() { [ -z "$(e2e_ids_com_nome "Executando backup VELK")" ]; }
espera_ate "$E2E_ESPERA" "janela de progresso do backup fechada" sem_progresso
# (Its message boxes carry the program's name; window ids of the ended point
# of sale may be reused by it, so no list of earlier ids helps here.)
espera_janela "VELK Backup"
CONCLUIDO=$E2E_JANELA
foto "backup-concluido"
unzip -l "$ARQUIVO_BACKUP" >"$E2E_SAIDA/backup-conteudo.txt" ||
  falha "arquivo do backup ilegível: $ARQUIVO_BACKUP"
# The database's backup file and the receipts' XML archive.
confere_contem "conteúdo do backup" " FRENTE.fbk" "$(cat "$E2E_SAIDA/backup-conteudo.txt")"
confere_contem "conteúdo do backup" " XML.zip" "$(cat "$E2E_SAIDA/backup-conteudo.txt")"
tecla "$CONCLUIDO" Return
espera_sumir "$CONCLUIDO"
foto "backup-fim"
# BackupVELK stays open for another run; the road's end stops it.
E2E_VIVO=

passo "VELK_NFCe_Update da pasta do programa"
rm -f "$E2E_PROGRAMA/VELK_NFCe_Update.log"
inicia_grupo "$E2E_PROGRAMA/VELK_NFCe_Update"
ATUALIZADOR=$E2E_ULTIMO_PID
# No update service in the demo: it checks the local version and ends after
# saying it could not get the server's one.
espera_arquivo "$E2E_PROGRAMA/VELK_NFCe_Update.log"
espera_ate "$E2E_ESPERA" "VELK_NFCe_Update encerrado" eval '! kill -0 "$ATUALIZADOR" 2>/dev/null'
LOG_ATUALIZADOR=$(cat "$E2E_PROGRAMA/VELK_NFCe_Update.log")
echo "    log: $LOG_ATUALIZADOR"
confere_contem "log do atualizador" "Erro ao obter versão" "$LOG_ATUALIZADOR"
foto "atualizador"
