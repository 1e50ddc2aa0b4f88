# Road "programas" of caixa.sh (sourced after the cash session is open on the
# sale screen): a sale authorised online, the backup from the main menu with
# the day's receipts in it and the updater of the program folder, each checked
# from outside; then the installed folder, started and used, passes the
# program folder's own checks.

passo "uma venda: código 7891000000014, F11, 50,00, F5"
vende_item "7891000000014" 1
VENDA=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")
tecla "$TELA" F11
espera_janela "Fechamento da Venda"
FECHA=$E2E_JANELA
digita "$FECHA" "50,00"
tecla "$FECHA" Return
tecla "$FECHA" F5
espera_janela "Troco"
TROCO=$E2E_JANELA
tecla "$TROCO" Return
espera_sumir "$TROCO"
espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $VENDA" "Autorizada"
# Every receipt the terminal holds as authorised: the backup must carry each.
CHAVES=$(sql "$FRENTE" "SELECT TRIM(CHAVE_NFCE) FROM VENDAS WHERE NFCE_STATUS = 'Autorizada' ORDER BY COD_VEN")
[ -n "$CHAVES" ] || falha "nenhuma NFC-e autorizada no banco"
echo "    autorizadas: $(printf '%s' "$CHAVES" | tr '\n' ' ')"
foto "venda-autorizada"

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
# The receipts' archive holds the XML file of each authorised receipt.
unzip -p "$ARQUIVO_BACKUP" XML.zip >"$E2E_SAIDA/XML.zip" ||
  falha "XML.zip ilegível no arquivo do backup"
unzip -l "$E2E_SAIDA/XML.zip" >"$E2E_SAIDA/xml-conteudo.txt" ||
  falha "XML.zip do backup ilegível: $(cat "$E2E_SAIDA/xml-conteudo.txt")"
for chave in $CHAVES; do
  confere_contem "XML.zip do backup" " $chave-nfe.xml" "$(cat "$E2E_SAIDA/xml-conteudo.txt")"
done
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

passo "a pasta instalada e iniciada passa nas conferências da pasta do programa"
# The same checks the build's folder passes (PastaPrograma.*), on this road's
# installation after its first start, upgrade, sale, backup and update.
CONFERENCIAS="$E2E_BUILD/pos/core/velk_pos_core_tests"
[ -x "$CONFERENCIAS" ] || falha "sem $CONFERENCIAS (construa velk_pos_core_tests)"
VELK_PASTA_PROGRAMA_CONFERIDA="$E2E_PROGRAMA" "$CONFERENCIAS" --gtest_filter='PastaPrograma.*' \
  >"$E2E_SAIDA/pasta-programa.txt" 2>&1 ||
  falha "conferências da pasta instalada: $(grep -E 'Failure|FAILED|Expected|Which is|Value of' "$E2E_SAIDA/pasta-programa.txt" | head -20)"
echo "    ok: $(grep -c '^\[       OK \]' "$E2E_SAIDA/pasta-programa.txt") conferências"
