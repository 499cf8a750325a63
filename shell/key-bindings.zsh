# Key bindings of chatkit's menu for zsh. Source this file from ~/.zshrc:
#
#   source PREFIX/share/chatkit/shell/key-bindings.zsh
#
#   Ctrl-R  pick a command of the history, newest first: it replaces the
#           command line, which is not run
#   Ctrl-T  pick files and folders under the current folder: their names,
#           quoted for the shell and blank-separated, go in at the cursor
#   Alt-C   pick a folder under the current folder and change into it
#
# The menu opens under the prompt. Type to search; Enter picks (Ctrl-T:
# the selected names, or the one under the cursor when none is selected;
# Tab or Space selects). Escape leaves the command line as it was.
# The program run is $CHATKIT_MENU when set, else chatkit-menu when it is
# on PATH, else menu.

[[ -o interactive ]] || return 0
zmodload zsh/parameter 2>/dev/null

__chatkit_menu() {
	local menu=${CHATKIT_MENU:-}

	if [[ -z $menu ]]; then
		if (( $+commands[chatkit-menu] )); then
			menu=chatkit-menu
		else
			menu=menu
		fi
	fi
	command $menu --height=40% --enter-picks "$@"
}

# The names of files and folders under the current folder, NUL-terminated,
# without the "./" in front.
__chatkit_names() {
	command find . -mindepth 1 "$@" -print0 2>/dev/null |
		command sed -z 's|^\./||'
}

# The history, newest first, each command NUL-terminated: a command of
# several lines stays one.
__chatkit_history_widget() {
	local picked
	local -a numbers

	numbers=(${(Onk)history})
	picked=$(for n in $numbers; do print -rn -- "$history[$n]"; print -n '\0'; done |
		__chatkit_menu --read0 -s -n)
	if [[ -n $picked ]]; then
		BUFFER=$picked
		CURSOR=$#BUFFER
	fi
	zle reset-prompt
}

__chatkit_files_widget() {
	local name words=

	while IFS= read -r -d '' name; do
		words+="${(q)name} "
	done < <(__chatkit_names | __chatkit_menu -0)
	LBUFFER+=$words
	zle reset-prompt
}

__chatkit_cd_widget() {
	local folder

	if IFS= read -r -d '' folder < <(__chatkit_names -type d | __chatkit_menu -0 -s); then
		builtin cd -- "$folder"
	fi
	zle reset-prompt
}

zle -N __chatkit_history_widget
zle -N __chatkit_files_widget
zle -N __chatkit_cd_widget
for keymap in emacs viins; do
	bindkey -M $keymap '^R' __chatkit_history_widget
	bindkey -M $keymap '^T' __chatkit_files_widget
	bindkey -M $keymap '\ec' __chatkit_cd_widget
done
unset keymap
