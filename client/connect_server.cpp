#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client.h"

void connect_server(const char *host, int port)
{
	struct sockaddr_in addr = sockaddr_in();
	struct hostent *he;
	char *dst = (char *)&addr.sin_addr;

	sockfd = socket(AF_INET, SOCK_STREAM, 0);
	if (sockfd < 0)
		error_func("Cannot create socket.\n");
	he = gethostbyname(host);
	if (!he) {
		close(sockfd);
		error_func("Cannot find host.\n");
	}
	if (he->h_length <= 0) {
		close(sockfd);
		error_func("Cannot find host address.\n");
	}
	for (int i = 0; i < he->h_length && i < (int)sizeof(addr.sin_addr); i++)
		dst[i] = he->h_addr_list[0][i];
	addr.sin_family = AF_INET;
	addr.sin_port = htons((unsigned short)port);
	if (connect(sockfd, (struct sockaddr *)&addr, sizeof(addr)) < 0) {
		close(sockfd);
		error_func("Cannot connect to host.\n");
	}
}
