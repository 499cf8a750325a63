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

# The menu program's name in REPLY.
__chatkit_menu_name() {
	REPLY=${CHATKIT_MENU:-}
	if [[ -z $REPLY ]]; then
		if (( $+commands[chatkit-menu] )); then
			REPLY=chatkit-menu
		else
			REPLY=menu
		fi
	fi
}

# The menu's output is taken by a command substitution (in a process
# substitution the menu would run in the background, stopped as it takes
# the terminal); a variable of zsh holds NUL bytes.

# The history, newest first, each command NUL-terminated: a command of
# several lines stays one.
__chatkit_history_widget() {
	local picked list n REPLY

	__chatkit_menu_name
	list=
	for n in ${(Onk)history}; do
		list+=$history[$n]$'\0'
	done
	picked=$(print -rn -- $list |
		command $REPLY --height=40% --enter-picks --read0 -s -n)
	if [[ -n $picked ]]; then
		BUFFER=$picked
		CURSOR=$#BUFFER
	fi
	zle reset-prompt
}

# The names of files and folders under the current folder, without the
# "./" in front, quoted and blank-separated, go in at the cursor.
__chatkit_files_widget() {
	local picked name words= REPLY

	__chatkit_menu_name
	picked=$(command find . -mindepth 1 -print0 2>/dev/null |
		command sed -z 's|^\./||' |
		command $REPLY --height=40% --enter-picks -0)
	for name in ${(0)picked}; do
		words+="${(q)name} "
	done
	LBUFFER+=$words
	zle reset-prompt
}

__chatkit_cd_widget() {
	local folder REPLY

	__chatkit_menu_name
	folder=$(command find . -mindepth 1 -type d -print0 2>/dev/null |
		command sed -z 's|^\./||' |
		command $REPLY --height=40% --enter-picks -0 -s)
	folder=${folder%$'\0'}
	if [[ -n $folder ]]; then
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
